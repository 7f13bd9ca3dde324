/*
 * Keeps, per thread, the last TLS session ticket each https host:port handed back, so a new
 * connection can resume it. prepare() runs before a request is sent and keep() after its reply, on
 * the same thread, because the map is thread_local and another thread never sees its entries;
 * clear() empties only the calling thread's map.
 */
#include "platform/http/tls_session_cache.h"

#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

namespace lumaret {

namespace {

// Each thread has its own managers, and its own sessions.
QHash<QString, QByteArray>& sessions() {
    thread_local QHash<QString, QByteArray> byHost;
    return byHost;
}

} // namespace

QString TlsSessionCache::keyOf(const QUrl& url) {
    // The port falls back to 443 when the URL names none, so "Books.Test" becomes
    // "books.test:443", the same key as an explicit :443.
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(443));
}

void TlsSessionCache::prepare(QNetworkRequest& request) {
    const QUrl url = request.url();
    if (url.scheme() != QLatin1String("https"))
        return;
    QSslConfiguration tls = request.sslConfiguration();
    // Persistence must be on, or the connection leaves no ticket for keep() to store.
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (const auto it = sessions().constFind(keyOf(url)); it != sessions().constEnd())
        tls.setSessionTicket(it.value());
    request.setSslConfiguration(tls);
}

void TlsSessionCache::keep(const QUrl& url, const QNetworkReply& reply) {
    if (url.scheme() != QLatin1String("https"))
        return;
    const QByteArray session = reply.sslConfiguration().sessionTicket();
    // An empty ticket is not stored, so the host's earlier session stays on offer.
    if (!session.isEmpty())
        sessions().insert(keyOf(url), session);
}

void TlsSessionCache::clear() {
    sessions().clear();
}

} // namespace lumaret
