#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QProcess;
class QTemporaryDir;

namespace lumaret::test {

// One request as the sample service logged it.
struct SampleRequest {
    QString method;
    QString path;
    QString rawQuery;    // percent-encoded, as sent
    QJsonObject query;   // decoded name → value
    QJsonObject headers; // lower-case name → value
    QByteArray body;

    QString header(const QString& name) const { return headers.value(name.toLower()).toString(); }
    bool hasHeader(const QString& name) const { return headers.contains(name.toLower()); }
};

// A whole answer of the service: status (0 when it could not be reached), headers (lower-case
// names) and body.
struct SampleReply {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key == name.toLower())
                return value;
        }
        return {};
    }
};

// A misbehaviour switch: requests whose path starts with `path` (and, when given, whose method
// is `method` and whose target contains `contains`) get `mode`, `count` times (0: always).
//   delay    — answer normally after `ms`
//   status   — answer `status` (default 500) with a JSON error body
//   truncate — announce the real length, send half of the body, close
//   html     — answer `status` (default 200) with an HTML error page
//   stall    — send the headers, then nothing for `ms` (default 120 s), then close
//   trickle  — send the whole answer in 4 KiB pieces, `ms` (default 5) apart
//   body     — answer `status` (default 200) with `body` as `contentType`
//   endless  — answer 200 with bytes for as long as the client reads, announcing `length` (0: none)
//   hold     — answer normally once clearMisbehaviour() has run (or `ms`, default 60 s, passed)
struct SampleMisbehaviour {
    QString path;
    QString mode;
    int ms = 0; // 0: the mode's default
    int count = 1;
    int status = 0; // 0: the mode's default
    QString method;
    QString contains;
    QByteArray body;
    QString contentType;
    double length = 0;
};

// Starts the built lumaret-sample-service ($LUMARET_BUILD_DIR/lumaret-sample-service) on a free
// loopback port with a temporary data folder, and stops it when destroyed.
class SampleService {
public:
    struct Options {
        int accessTokenLifetimeSeconds = 3600;
        QString dataDir; // empty: a temporary folder removed with this object
        // The generated books are read-only, so by default every test shares one catalogue
        // folder in the build directory and only the first start pays for drawing it.
        bool sharedCatalogue = true;
        // With both: every server role over https with this certificate (baseUrl() says https).
        QString tlsCertPath;
        QString tlsKeyPath;
    };
    struct Account {
        QString username;
        QString password;
    };

    SampleService();
    explicit SampleService(Options options);
    ~SampleService();
    SampleService(const SampleService&) = delete;
    SampleService& operator=(const SampleService&) = delete;

    bool isRunning() const { return _port > 0; }
    QString errorString() const { return _error; }
    int port() const { return _port; }
    // "http://127.0.0.1:PORT": the base URL of every server role.
    QString baseUrl() const;
    QString dataDir() const { return _dataDir; }
    bool isTls() const { return _tls; }

    bool setMisbehaviour(const SampleMisbehaviour& rule);
    bool clearMisbehaviour();
    QList<SampleRequest> requests() const;
    // The logged requests whose path starts with the prefix.
    QList<SampleRequest> requests(const QString& pathPrefix) const;
    bool clearRequests();
    bool expireAccessTokens();
    bool setAccessTokenLifetime(int seconds);
    // false: a refresh answers a new access token without "refresh_token", and the old refresh
    // token stays good (the default rotates: each refresh token works once).
    bool setRotateRefreshTokens(bool rotate);

    // The demo account of the fixture (the one the README names).
    static Account demoAccount();
    static QString programPath();
    // Signs `account` in with the password grant; the access token, or "" when refused.
    QString accessToken(const Account& account) const;

    // A blocking HTTP/1.1 call to the service (Connection: close), for admin calls and checks:
    // the status (0 when the service could not be reached) and the body.
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    std::pair<int, QByteArray> call(const QByteArray& method, const QByteArray& pathAndQuery,
                                    const QByteArray& body = {},
                                    const QByteArray& contentType = "application/json",
                                    const Headers& headers = {}) const;
    SampleReply fetch(const QByteArray& method, const QByteArray& pathAndQuery, const QByteArray& body = {},
                      const QByteArray& contentType = "application/json", const Headers& headers = {}) const;

private:
    std::unique_ptr<QTemporaryDir> _tempDir;
    std::unique_ptr<QProcess> _process;
    QString _dataDir;
    bool _tls = false;
    QString _error;
    int _port = 0;
};

} // namespace lumaret::test
