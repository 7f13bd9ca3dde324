#include "platform/http/tls_session_cache.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <vector>

namespace lumaret {

namespace {

// Each thread has its own network manager, and its own sessions.
QHash<QString, QByteArray>& sessions() {
    thread_local QHash<QString, QByteArray> byHost;
    return byHost;
}

struct PooledManager {
    QPointer<QNetworkAccessManager> manager;
    int busy = 0;
    quint64 idleSince = 0;
};

constexpr int kPoolSize = 4;

std::vector<PooledManager>& pool() {
    thread_local std::vector<PooledManager> managers;
    return managers;
}

quint64& tick() {
    thread_local quint64 t = 0;
    return t;
}

} // namespace

QNetworkAccessManager& TlsSessionCache::managerFor(const QUrl&) {
    std::vector<PooledManager>& managers = pool();
    if (managers.empty()) {
        managers.resize(kPoolSize);
        for (PooledManager& m : managers) {
            m.manager = new QNetworkAccessManager;
            m.manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
            QCoreApplication* app = QCoreApplication::instance();
            if (app && QThread::currentThread() == app->thread())
                m.manager->setParent(app);
            else
                QObject::connect(QThread::currentThread(), &QThread::finished, m.manager.data(),
                                 &QObject::deleteLater);
        }
    }
    PooledManager* best = &managers.front();
    for (PooledManager& m : managers) {
        if (m.busy < best->busy || (m.busy == best->busy && m.idleSince < best->idleSince))
            best = &m;
    }
    ++best->busy;
    return *best->manager;
}

void TlsSessionCache::release(QNetworkAccessManager& manager) {
    for (PooledManager& m : pool()) {
        if (m.manager == &manager) {
            --m.busy;
            m.idleSince = ++tick();
        }
    }
}

QString TlsSessionCache::keyOf(const QUrl& url) {
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(443));
}

void TlsSessionCache::prepare(QNetworkRequest& request) {
    const QUrl url = request.url();
    if (url.scheme() != QLatin1String("https"))
        return;
    QSslConfiguration tls = request.sslConfiguration();
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (const auto it = sessions().constFind(keyOf(url)); it != sessions().constEnd())
        tls.setSessionTicket(it.value());
    request.setSslConfiguration(tls);
    // The connection object goes right after its last request, so the next one is made with the
    // session offered here.
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
}

void TlsSessionCache::keep(const QUrl& url, const QNetworkReply& reply) {
    if (url.scheme() != QLatin1String("https"))
        return;
    const QByteArray session = reply.sslConfiguration().sessionTicket();
    if (!session.isEmpty())
        sessions().insert(keyOf(url), session);
}

void TlsSessionCache::clear() {
    sessions().clear();
}

} // namespace lumaret
