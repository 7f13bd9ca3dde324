/*
 * Starts the sample service as a child process, learns its port from its output, and talks to it
 * over blocking loopback sockets. The constructor picks or creates a data folder, builds the
 * command line, starts the program and reads its output until a "listening on" line gives the
 * port. Any failure leaves the port at 0 and a message in the error text, so every later call
 * returns an empty reply with status 0. fetch does one raw HTTP/1.1 exchange per call with
 * Connection: close, and call, the admin helpers and accessToken all go through it. The destructor
 * stops the process, and because members are destroyed in reverse order of declaration, the
 * process object goes before the temporary folder is removed.
 */
#include "tests/support/sample_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

namespace lumaret::test {

namespace {
// Empty when the variable is unset; every path built on it then starts at "/", so programPath()
// names "/lumaret-sample-service" and the constructor reports that path as not built.
QString buildDir() {
    const char* dir = std::getenv("LUMARET_BUILD_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QString();
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a peer that closed early
// into a failed send instead of a SIGPIPE that would end the test program. A return of 0 or of an
// error stops with false.
bool sendAll(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}
} // namespace

// Delegates with the defaults of Options: a 3600 s token lifetime, a temporary data folder, the
// shared catalogue and no TLS.
SampleService::SampleService() : SampleService(Options{}) {}

SampleService::SampleService(Options options) {
    // The temporary folder belongs to _tempDir and is deleted with this object; a folder given in
    // the options is left in place.
    if (options.dataDir.isEmpty()) {
        _tempDir =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumaret-sample-XXXXXX"));
        _dataDir = _tempDir->path();
    } else {
        _dataDir = options.dataDir;
    }
    const QString program = programPath();
    // Checked before starting, so the error names the missing path rather than a generic start
    // failure.
    if (!QFile::exists(program)) {
        _error = QStringLiteral("sample service not built: ") + program;
        return;
    }
    _process = std::make_unique<QProcess>();
    // The child's stderr goes straight to the test's stderr, while stdout stays readable here for
    // the port line.
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test killed on its time limit must not leave its service running.
    _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the service take any free port; it announces the one it got on its output, which
    // the loop below parses.
    QStringList arguments{QStringLiteral("--port"),
                          QStringLiteral("0"),
                          QStringLiteral("--data"),
                          _dataDir,
                          QStringLiteral("--access-token-lifetime"),
                          QString::number(options.accessTokenLifetimeSeconds)};
    if (options.sharedCatalogue)
        arguments << QStringLiteral("--catalogue")
                  << buildDir() + QStringLiteral("/sample_service_catalogue");
    // TLS is switched on only when both paths are given; one of them alone runs plain http.
    if (!options.tlsCertPath.isEmpty() && !options.tlsKeyPath.isEmpty()) {
        arguments << QStringLiteral("--tls-cert") << options.tlsCertPath << QStringLiteral("--tls-key")
                  << options.tlsKeyPath;
        _tls = true;
    }
    _process->start(program, arguments);
    // Allows 10 s for the process to start at all; the wait for the port below has its own 180 s
    // limit.
    if (!_process->waitForStarted(10000)) {
        _error = QStringLiteral("sample service did not start: ") + _process->errorString();
        return;
    }
    // The first start of a data folder draws the catalogue; allow it time (minutes under the
    // sanitizers on a busy two-core machine).
    static const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 180000) {
        // canReadLine comes first so data already buffered is taken without waiting another 200
        // ms.
        if (_process->canReadLine() || _process->waitForReadyRead(200)) {
            output += _process->readAll();
            const auto match = ready.match(QString::fromLocal8Bit(output));
            if (match.hasMatch()) {
                _port = match.captured(1).toInt();
                return;
            }
        }
        // Leaves early when the service has exited instead of waiting out the 180 s; whatever it
        // printed goes into the error text.
        if (_process->state() == QProcess::NotRunning)
            break;
    }
    _error =
        QStringLiteral("sample service did not report its port; output: ") + QString::fromLocal8Bit(output);
}

// terminate sends SIGTERM and allows 5 s, then kill sends SIGKILL with 2 s more. A process that
// never started, or has already ended, is left alone.
SampleService::~SampleService() {
    if (_process && _process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(2000);
        }
    }
}

// When the service is not running this still yields a URL, with port 0.
QString SampleService::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(_port);
}

QString SampleService::programPath() {
    return buildDir() + QStringLiteral("/lumaret-sample-service");
}

// Both fields are percent-encoded, so an '&' or '=' in a password cannot split the form. Any
// status other than 200, including 0 for an unreachable service, gives an empty token.
QString SampleService::accessToken(const Account& account) const {
    const QByteArray form = "grant_type=password&username=" + QUrl::toPercentEncoding(account.username) +
                            "&password=" + QUrl::toPercentEncoding(account.password);
    const auto [status, body] = call("POST", "/k47/v1/login", form, "application/x-www-form-urlencoded");
    if (status != 200)
        return {};
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("access_token")).toString();
}

// Takes the first entry of the "accounts" array; a file that cannot be opened gives an account
// with empty name and password.
SampleService::Account SampleService::demoAccount() {
    QFile file(buildDir() + QStringLiteral("/sample_service_fixtures/accounts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject first =
        QJsonDocument::fromJson(file.readAll()).object().value("accounts").toArray().first().toObject();
    return {first.value("username").toString(), first.value("password").toString()};
}

// The same exchange as fetch, keeping only the status and body and dropping the headers.
std::pair<int, QByteArray> SampleService::call(const QByteArray& method, const QByteArray& pathAndQuery,
                                               const QByteArray& body, const QByteArray& contentType,
                                               const Headers& headers) const {
    SampleReply reply = fetch(method, pathAndQuery, body, contentType, headers);
    return {reply.status, reply.body};
}

SampleReply SampleService::fetch(const QByteArray& method, const QByteArray& pathAndQuery,
                                 const QByteArray& body, const QByteArray& contentType,
                                 const Headers& headers) const {
    // Not running: an empty reply with status 0, without trying to connect.
    if (_port <= 0)
        return {};
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    // With 30 s limits on both directions, a service that stops answering ends the receive loop
    // with an error instead of blocking the test forever.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    // Content-Length is always sent, 0 for an empty body; Content-Type only with a body.
    // Connection: close lets the reader below take the end of the stream as the end of the answer.
    QByteArray request =
        method + ' ' + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(_port) +
        "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!body.isEmpty())
        request += "Content-Type: " + contentType + "\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n" + body;
    QByteArray raw;
    // Reads until the service closes (recv returns 0) or an error or timeout (-1); a failed send
    // skips reading and leaves raw empty.
    if (sendAll(fd, request)) {
        char buffer[16384];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            raw.append(buffer, n);
    }
    ::close(fd);
    // Without a blank line headerEnd is -1, left(-1) returns everything, and the check below
    // rejects the reply. A status line "HTTP/1.1 404 Not Found" splits into four parts and gives
    // status 404.
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    if (headerEnd < 0 || statusLine.size() < 2)
        return {};
    SampleReply reply;
    reply.status = statusLine.at(1).toInt();
    // Header lines start after the status line; trimmed() removes the '\r' that split('\n') leaves
    // behind. The value is everything after the first colon, so "Host: a:1" keeps "a:1"; lines
    // with no colon, or one at the start, are skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.append(
                {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    // The body is returned as sent: a gzip or chunked body is not decoded here.
    reply.body = raw.mid(headerEnd + 4);
    return reply;
}

// path, mode and count are always sent; the optional fields only when set, so the service applies
// its own defaults to the rest.
bool SampleService::setMisbehaviour(const SampleMisbehaviour& rule) {
    QJsonObject json{{"path", rule.path}, {"mode", rule.mode}, {"count", rule.count}};
    // 0 is the mode's own default (a hold of 60 s, a stall of 120 s), not a wait of none.
    if (rule.ms > 0)
        json.insert("ms", rule.ms);
    if (rule.status > 0)
        json.insert("status", rule.status);
    if (!rule.method.isEmpty())
        json.insert("method", rule.method);
    if (!rule.contains.isEmpty())
        json.insert("contains", rule.contains);
    if (rule.length > 0)
        json.insert("length", rule.length);
    // body and contentType only mean something to the body mode, so they are sent only for it.
    if (rule.mode == QLatin1String("body")) {
        json.insert("body", QString::fromUtf8(rule.body));
        if (!rule.contentType.isEmpty())
            json.insert("contentType", rule.contentType);
    }
    // Goes with the default content type of call, application/json.
    return call("POST", "/__admin/misbehave", QJsonDocument(json).toJson(QJsonDocument::Compact)).first ==
           200;
}

bool SampleService::clearMisbehaviour() {
    return call("DELETE", "/__admin/misbehave").first == 200;
}

// The log is one JSON object per line. Blank lines are skipped, and a non-200 or unreachable
// service gives an empty list. A line that is not valid JSON becomes an entry whose fields are all
// empty.
QList<SampleRequest> SampleService::requests() const {
    QList<SampleRequest> out;
    const auto [status, body] = call("GET", "/__admin/requests");
    if (status != 200)
        return out;
    for (const QByteArray& line : body.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.append(SampleRequest{o.value("method").toString(), o.value("path").toString(),
                                 o.value("rawQuery").toString(), o.value("query").toObject(),
                                 o.value("headers").toObject(), o.value("body").toString().toUtf8()});
    }
    return out;
}

// Fetches the whole log and filters it here; the prefix match is case-sensitive.
QList<SampleRequest> SampleService::requests(const QString& pathPrefix) const {
    QList<SampleRequest> out;
    for (const SampleRequest& r : requests()) {
        if (r.path.startsWith(pathPrefix))
            out.append(r);
    }
    return out;
}

bool SampleService::clearRequests() {
    return call("DELETE", "/__admin/requests").first == 200;
}

// The three token switches share one admin endpoint and differ only in the key of the JSON they
// send.
bool SampleService::expireAccessTokens() {
    return call("POST", "/__admin/tokens", R"({"expireAccessTokens":true})").first == 200;
}

bool SampleService::setAccessTokenLifetime(int seconds) {
    return call("POST", "/__admin/tokens",
                QByteArray(R"({"accessLifetimeSeconds":)") + QByteArray::number(seconds) + "}")
               .first == 200;
}

bool SampleService::setRotateRefreshTokens(bool rotate) {
    return call("POST", "/__admin/tokens",
                rotate ? R"({"rotateRefreshTokens":true})" : R"({"rotateRefreshTokens":false})")
               .first == 200;
}

} // namespace lumaret::test
