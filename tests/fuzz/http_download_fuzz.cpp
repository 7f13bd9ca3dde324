// The download client fed arbitrary answers over a loopback socket: a file appears under the
// final name only when the status was accepted and the whole body arrived (and then it holds
// exactly that body); a failure leaves no file, and no scratch file stays behind either way.
#include "platform/http/http_client.h"

#include "tests/fuzz/fuzz_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

using namespace lumaret;

namespace {

// Answers every connection with the current input, then closes. Lives for the whole process.
class ReplayServer {
public:
    ReplayServer() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        FUZZ_CHECK(_listener >= 0, "no socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "no bind");
        FUZZ_CHECK(::listen(_listener, 64) == 0, "no listen");
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    int port() const { return _port; }
    void setAnswer(QByteArray answer) {
        std::lock_guard lock(_mutex);
        _answer = std::move(answer);
    }

private:
    void serve() {
        for (;;) {
            const int connection = ::accept(_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            timeval wait{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            // The request's header block, then the answer.
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n") && request.size() < 65536) {
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            QByteArray answer;
            {
                std::lock_guard lock(_mutex);
                answer = _answer;
            }
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t n =
                    ::send(connection, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            // A close with unread bytes would reset the connection and could cost the client the
            // answer's tail: end the sending side and wait for the client to hang up.
            ::shutdown(connection, SHUT_WR);
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(connection);
        }
    }

    int _listener = -1;
    int _port = 0;
    std::mutex _mutex;
    QByteArray _answer;
};

// What a correct client must have stored for this answer: nullopt when it must fail. The rules are
// the client's and the network manager's together, the same on both sides:
//  - before a status line, stray whitespace (CR, LF, space, VT, 0x1F) is skipped;
//  - a status line is "HTTP/" digit "." digit " " and a number, then anything (the version is
//    not checked: the network manager does not tell it); 100 is skipped with its fields, any other
//    status below 200, a redirect with a Location, and a status above 299 fail;
//  - a header block with a line the network manager cannot read (no colon, a name that is not
//    exactly one token, a continuation as its first line) loses all its fields, and an answer
//    without a field fails, as does one whose Content-Length fields disagree or that declares a
//    length beside a Transfer-Encoding;
//  - the body ends at the declared length, at the last chunk, or at the connection's end.
// Answers these rules do not predict exactly (loose line ends, folded fields, control characters
// in a value, a compressed body the network manager decodes, broken chunk framing that it reads
// leniently) are checked only for the rules that hold for every answer.
struct Expected {
    std::optional<QByteArray> body;
    bool unpredicted = false;
};

// True when every CR of the data before the first CRLF CRLF is followed by LF and every LF
// follows a CR.
bool strictlyFramed(const QByteArray& data) {
    const qsizetype end = data.indexOf("\r\n\r\n");
    const qsizetype limit = end < 0 ? data.size() : end + 4;
    for (qsizetype i = 0; i < limit; ++i) {
        if (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n'))
            return false;
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            return false;
    }
    return true;
}

bool isToken(const QByteArray& name) {
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!alnum && !std::strchr("!#$%&'*+-.^_`|~", c))
            return false;
    }
    return true;
}

// The status of a status line as the network manager reads it; nullopt when it refuses the line.
std::optional<int> statusOf(const QByteArray& line) {
    if (line.size() < 11 || !line.startsWith("HTTP/") || line[6] != '.' || line[8] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(line[5])) ||
        !std::isdigit(static_cast<unsigned char>(line[7])))
        return std::nullopt;
    const qsizetype space = line.indexOf(' ', 9);
    bool ok = false;
    const int status = line.mid(9, space < 0 ? -1 : space - 9).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return status;
}

Expected expectedFor(QByteArray rest) {
    for (;;) {
        qsizetype skipped = 0;
        while (skipped < rest.size() && rest[skipped] != 0 && std::strchr("\r\n \x0b\x1f", rest[skipped]))
            ++skipped;
        rest.remove(0, skipped);
        if (!strictlyFramed(rest))
            return {std::nullopt, true};
        const qsizetype end = rest.indexOf("\r\n\r\n");
        if (end < 0)
            return {};
        const QList<QByteArray> lines = rest.left(end).split('\n');
        rest.remove(0, end + 4);
        const std::optional<int> status =
            statusOf(lines.value(0).chopped(lines.value(0).endsWith('\r') ? 1 : 0));
        if (!status)
            return {};
        if (*status == 100)
            continue;                                // its fields are dropped unread
        QMap<QByteArray, QList<QByteArray>> headers; // lower-case names
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            if (line.startsWith(' ') || line.startsWith('\t')) {
                if (i == 1)
                    return {};
                return {std::nullopt, true};
            }
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || !isToken(line.left(colon)))
                return {};
            const QByteArray value = line.mid(colon + 1);
            for (const char c : value) {
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                    return {std::nullopt, true};
            }
            headers[line.left(colon).toLower()].append(value.trimmed());
        }
        if (headers.isEmpty())
            return {};
        if (*status < 200 || *status > 299)
            return {};
        const bool redirect =
            *status == 301 || *status == 302 || *status == 303 || *status == 307 || *status == 308;
        if (redirect && headers.contains("location"))
            return {};
        // The network manager joins repeated fields with ", ", but a field that is empty while
        // nothing came before it is dropped: "Content-Length:" alone is no field, and followed by
        // "Content-Length: 5" the client sees "5"; after a value it leaves "5, ".
        std::optional<QByteArray> declared;
        for (const QByteArray& field : headers.value("content-length")) {
            if (declared)
                declared = *declared + ", " + field;
            else if (!field.isEmpty())
                declared = field;
        }
        std::optional<qint64> length;
        for (const QByteArray& part : declared ? declared->split(',') : QList<QByteArray>{}) {
            bool ok = false;
            const qint64 n = part.trimmed().toLongLong(&ok);
            if (!ok || n < 0 || (length && *length != n))
                return {};
            length = n;
        }
        const bool coded = headers.contains("transfer-encoding");
        if (length && coded)
            return {};
        for (const QByteArray& coding : headers.value("content-encoding")) {
            if (coding.toLower() != "identity")
                return {std::nullopt, true};
        }
        if (*status == 204 || *status == 304)
            return {QByteArray()};
        if (coded && headers.value("transfer-encoding").join(", ").toLower().contains("chunked")) {
            QByteArray body;
            for (;;) {
                const qsizetype lineEnd = rest.indexOf("\r\n");
                if (lineEnd < 0)
                    return {std::nullopt, true};
                QByteArray size = rest.left(lineEnd);
                rest.remove(0, lineEnd + 2);
                if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                    size.truncate(semicolon);
                bool ok = false;
                const qint64 n = size.trimmed().toLongLong(&ok, 16);
                if (!ok || n < 0)
                    return {std::nullopt, true};
                if (n == 0)
                    break;
                if (rest.size() < n + 2 || rest.mid(n, 2) != "\r\n")
                    return {std::nullopt, true};
                body += rest.left(n);
                rest.remove(0, n + 2);
            }
            // Trailer lines up to an empty one.
            for (;;) {
                const qsizetype lineEnd = rest.indexOf("\r\n");
                if (lineEnd < 0)
                    return {std::nullopt, true};
                rest.remove(0, lineEnd + 2);
                if (lineEnd == 0)
                    return {body, false};
            }
        }
        if (length) {
            if (rest.size() < *length)
                return {};
            return {rest.left(*length)};
        }
        return {rest};
    }
}

struct Outcome {
    bool done = false;
    bool succeeded = false;
    int status = 0;
};

// QCoro::waitFor never returns when the task throws: the outcome is caught here instead.
QCoro::Task<> download(HttpClient client, QString url, QString target, Outcome& out, QEventLoop& loop) {
    try {
        auto transfer = client.download(url, target);
        const HttpResponse response = co_await std::move(transfer);
        out.succeeded = true;
        out.status = response.statusCode;
    } catch (const HttpException&) {
    }
    out.done = true;
    loop.quit();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "http_download_fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the process, as the fuzzer does
    static ReplayServer* server = new ReplayServer();
    static QTemporaryDir base;
    FUZZ_CHECK(base.isValid(), "no temporary folder");

    const QByteArray answer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    server->setAnswer(answer);
    const QString folder = base.path() + QStringLiteral("/run");
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder), "cannot create the run folder");
    const QString target = folder + QStringLiteral("/page.fdata");

    BaseOptions options;
    options.connectTimeout = std::chrono::milliseconds(500);
    options.receiveTimeout = std::chrono::milliseconds(500);
    options.persistentConnection = false;
    Outcome outcome;
    QEventLoop loop;
    auto running = download(HttpClient(options),
                            QStringLiteral("http://127.0.0.1:%1/book/page.fdata").arg(server->port()), target,
                            outcome, loop);
    if (!outcome.done)
        loop.exec();
    const bool succeeded = outcome.succeeded;
    const int status = outcome.status;

    const Expected expected = expectedFor(answer);
    const QStringList left = filesIn(folder);
    if (!succeeded) {
        FUZZ_CHECK(left.isEmpty(), "a failed download leaves a file");
        return 0;
    }
    FUZZ_CHECK(left == QStringList{QStringLiteral("page.fdata")},
               "a download leaves other files than its own");
    FUZZ_CHECK(status >= 200 && status <= 299, "a refused status produced a file");
    if (expected.unpredicted)
        return 0;
    FUZZ_CHECK(expected.body.has_value(), "a file appeared for an answer that is refused or incomplete");
    QFile file(target);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), "the downloaded file cannot be read");
    FUZZ_CHECK(file.readAll() == *expected.body, "the file does not hold the answer's body");
    return 0;
}
