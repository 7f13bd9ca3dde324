#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace lumaret {

// The last TLS session each host gave this thread, so that a fresh connection (none is kept
// between requests) resumes it instead of making a full handshake: a TLS 1.3 ticket or a TLS 1.2
// session. Certificates are still checked the standard way; only the key exchange is skipped.
class TlsSessionCache {
public:
    // Lets the request's connection keep its session and offers the host's last one.
    static void prepare(QNetworkRequest& request);
    // Keeps the session the reply's connection ended with, when it has one.
    static void keep(const QUrl& url, const QNetworkReply& reply);
    // Forgets every session of this thread.
    static void clear();

private:
    static QString keyOf(const QUrl& url);
};

} // namespace lumaret
