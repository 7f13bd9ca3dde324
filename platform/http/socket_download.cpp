#include "platform/http/socket_download.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <coroutine>
#include <filesystem>
#include <memory>
#include <system_error>

namespace lumaret {

namespace {

// An error answer keeps this much of its body (enough for a message or an HTML page).
constexpr qsizetype kErrorBodyLimit = 64 * 1024;
// A header block or chunk-size line longer than this is not an HTTP answer.
constexpr qsizetype kHeaderLimit = 64 * 1024;
constexpr int kMaxRedirects = 50;

enum class Phase { Connecting, Receiving };
enum class Framing { None, Length, Chunked, UntilClose };
enum class ChunkStep { Size, Data, DataEnd, Trailer };

HttpErrorType typeOfSocketError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::SslHandshakeFailedError:
        return HttpErrorType::BadCertificate;
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::OperationError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        return HttpErrorType::Unknown;
    default:
        return HttpErrorType::ConnectionError;
    }
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// "dir/name.ext" → "dir/name.~1a2b3c4d.ext": the scratch file keeps the target's extension, so
// whoever sweeps leftovers by extension also finds those of an interrupted run.
QString temporaryName(const QString& filePath) {
    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = filePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype split = dot > slash + 1 ? dot : filePath.size();
    const QString mark = QStringLiteral(".~") + QString::number(QRandomGenerator::global()->generate(), 16);
    return filePath.left(split) + mark + filePath.mid(split);
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), code);
    if (code)
        *error = QString::fromStdString(code.message());
    return !code;
}

// One download from the first connection to the last byte, following redirects. Lives in the
// awaiting coroutine's frame; every connection it makes dies with it.
class Exchange {
public:
    Exchange(RequestOptions options, DownloadTarget target)
        : m_options(std::move(options)), m_target(std::move(target)) {
        m_what = QString::fromLatin1(m_options.method) + QLatin1Char(' ') + m_options.loggableUrl();
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { onSilence(); });
        if (m_options.cancelToken) {
            QObject::connect(m_options.cancelToken->state(), &detail::CancelState::cancelRequested,
                             &m_context,
                             [this] { fail(HttpErrorType::Cancel, QStringLiteral("cancelled")); });
        }
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    ~Exchange() {
        if (m_file)
            m_file->remove();
        retireSocket();
        // Never inside a socket's own signal: the exchange ends with its awaiting coroutine, which
        // the event loop resumes. So no deleteLater (one more posted event per download).
        qDeleteAll(m_retired);
    }

    const QString& what() const { return m_what; }

    bool openFile(QString* error) {
        // A name of our own (not QTemporaryFile): an unnamed file given a name later costs two
        // more calls into the file system per download, and its owner-only mode would differ
        // from every other file of the cache.
        for (int tries = 0; tries < 8; ++tries) {
            m_file = std::make_unique<QFile>(temporaryName(m_target.filePath));
            if (m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return true;
            *error = m_file->errorString();
            if (m_file->exists())
                continue; // taken: another name
            break;
        }
        m_file.reset();
        return false;
    }

    void start() {
        m_elapsed.start();
        connectTo(m_options.uri());
    }

    bool isDone() const { return m_done; }

    // The coroutine to resume once the exchange is over (resumed from the event loop, never from
    // inside a socket's signal).
    void setWaiter(std::coroutine_handle<> waiter) { m_waiter = waiter; }

    // The answer, or the failure as HttpException; the file is in place on success.
    HttpResponse outcome() {
        if (m_failure) {
            if (m_failure->type() == HttpErrorType::BadResponse)
                qCInfo(lcHttp).noquote()
                    << m_what << "->" << m_failure->statusCode() << '(' << m_elapsed.elapsed() << "ms)";
            else
                qCWarning(lcHttp).noquote() << m_what << "failed:" << httpErrorTypeName(m_failure->type())
                                            << '(' << m_elapsed.elapsed() << "ms)";
            throw *m_failure;
        }
        qCInfo(lcHttp).noquote() << m_what << "->" << m_response.statusCode << '(' << m_elapsed.elapsed()
                                 << "ms)";
        return m_response;
    }

private:
    void connectTo(const QUrl& url) {
        m_url = url;
        m_buffer.clear();
        m_headersDone = false;
        m_phase = Phase::Connecting;
        arm();
        const bool secure = url.scheme() == QLatin1String("https");
        retireSocket();
        QTcpSocket* socket = secure ? new QSslSocket : new QTcpSocket;
        m_socket = socket;
        socket->setProxy(QNetworkProxy::NoProxy); // handles() only takes addresses without a proxy
        if (secure) {
            auto* tls = static_cast<QSslSocket*>(socket);
            QObject::connect(tls, &QSslSocket::encrypted, &m_context, [this] { sendRequest(); });
        } else {
            QObject::connect(socket, &QTcpSocket::connected, &m_context, [this] { sendRequest(); });
        }
        QObject::connect(socket, &QTcpSocket::bytesWritten, &m_context, [this] { onWritten(); });
        QObject::connect(socket, &QTcpSocket::readyRead, &m_context, [this] { onReadable(); });
        QObject::connect(socket, &QTcpSocket::disconnected, &m_context, [this] { onClosed(); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, &m_context,
                         [this](QAbstractSocket::SocketError error) { onError(error); });
        const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
        if (secure)
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
        else
            socket->connectToHost(url.host(), port);
    }

    // Done with the current connection; it is deleted with the exchange, since this may run
    // inside one of its signals.
    void retireSocket() {
        if (!m_socket)
            return;
        QObject::disconnect(m_socket, nullptr, &m_context, nullptr); // its last signals are nobody's business
        m_socket->abort();
        m_retired.append(std::exchange(m_socket, nullptr));
    }

    void sendRequest() {
        if (m_done)
            return;
        QUrl target = m_url;
        QUrl::FormattingOptions format =
            QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded;
        if (target.path().isEmpty())
            target.setPath(QStringLiteral("/"));
        else
            format |= QUrl::NormalizePathSegments;
        QByteArray request =
            m_options.method.toUpper() + ' ' + target.toEncoded(format) +
            " HTTP/1.1\r\nHost: " + m_url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() +
            "\r\n";
        bool userAgent = false;
        bool acceptEncoding = false;
        for (const auto& [name, value] : m_options.headers.fields()) {
            // One request per connection: the connection always closes after the answer.
            if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Connection"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0)
                continue;
            userAgent = userAgent || name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0;
            acceptEncoding =
                acceptEncoding || name.compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) == 0;
            request += name.toLatin1() + ": " + value.toUtf8() + "\r\n";
        }
        if (!userAgent)
            request += "User-Agent: Mozilla/5.0\r\n";
        if (!acceptEncoding)
            request += "Accept-Encoding: identity\r\n"; // the file gets the bytes as they are
        request += "Connection: close\r\n\r\n";
        m_socket->write(request);
    }

    void onWritten() {
        if (m_done || m_phase != Phase::Connecting)
            return;
        if (m_socket->bytesToWrite() == 0) {
            m_phase = Phase::Receiving;
            arm();
        }
    }

    void onReadable() {
        if (m_done)
            return;
        if (m_phase == Phase::Connecting)
            m_phase = Phase::Receiving;
        arm();
        QByteArray data = m_socket->readAll();
        if (data.isEmpty())
            return;
        if (!m_headersDone || m_framing == Framing::Chunked) {
            m_buffer += data;
            parse();
        } else {
            takeBody(data.constData(), data.size());
        }
    }

    void onClosed() {
        if (m_done || !m_socket)
            return;
        QTcpSocket* socket = m_socket;
        if (socket->bytesAvailable() > 0)
            onReadable();
        if (m_done || socket != m_socket)
            return;
        if (m_headersDone && m_framing == Framing::UntilClose)
            finishBody();
        else
            fail(HttpErrorType::ConnectionError,
                 QStringLiteral("the connection closed before the whole answer arrived"));
    }

    void onError(QAbstractSocket::SocketError error) {
        if (m_done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        fail(typeOfSocketError(error),
             m_socket ? m_socket->errorString() : QStringLiteral("connection error"));
    }

    void onSilence() {
        const auto limit = limit_();
        fail(m_phase == Phase::Connecting ? HttpErrorType::ConnectTimeout : HttpErrorType::ReceiveTimeout,
             QStringLiteral("nothing for %1 ms").arg(limit.count()));
    }

    std::chrono::milliseconds limit_() const {
        const auto& limit =
            m_phase == Phase::Connecting ? m_options.connectTimeout : m_options.receiveTimeout;
        return limit.value_or(std::chrono::milliseconds{0});
    }

    // Every sign of life restarts the current phase's limit: the limits measure silence.
    void arm() {
        const auto limit = limit_();
        if (limit.count() > 0)
            m_timer.start(limit);
        else
            m_timer.stop();
    }

    void parse() {
        while (!m_done) {
            if (!m_headersDone) {
                if (!parseHeaders())
                    return;
                continue;
            }
            if (m_framing != Framing::Chunked) {
                if (!m_buffer.isEmpty()) {
                    const QByteArray rest = std::exchange(m_buffer, QByteArray());
                    takeBody(rest.constData(), rest.size());
                }
                return;
            }
            if (!parseChunk())
                return;
        }
    }

    // False while the header block is incomplete.
    bool parseHeaders() {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kHeaderLimit)
                fail(HttpErrorType::ConnectionError, QStringLiteral("the answer's header is too long"));
            return false;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        const QByteArray statusLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.value(1).toInt(&ok);
        if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail(HttpErrorType::ConnectionError, QStringLiteral("not an HTTP answer"));
            return false;
        }
        if (status < 200)
            return true; // an interim answer; the real one follows
        HttpHeaders headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QString name = QString::fromLatin1(line.left(colon).trimmed());
            const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
            const QString earlier = headers.value(name);
            headers.set(name, earlier.isNull() ? value : earlier + QStringLiteral(", ") + value);
        }
        if (isRedirect(status) && headers.contains(QStringLiteral("Location"))) {
            redirect(headers.value(QStringLiteral("Location")));
            return false;
        }
        m_headersDone = true;
        m_response.statusCode = status;
        const qsizetype reasonAt = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
        m_response.statusMessage =
            reasonAt < 0 ? QString() : QString::fromLatin1(statusLine.mid(reasonAt + 1));
        m_response.headers = headers;
        m_response.url = m_url;
        m_response.request = m_options;
        m_accepted =
            m_options.validateStatus ? m_options.validateStatus(status) : defaultValidateStatus(status);
        m_total = -1;
        const QString encoding = headers.value(QStringLiteral("Transfer-Encoding")).toLower();
        const QString length = headers.value(QStringLiteral("Content-Length"));
        if (status == 204 || status == 304 || m_options.method.toUpper() == "HEAD") {
            m_framing = Framing::None;
        } else if (encoding.contains(QLatin1String("chunked"))) {
            m_framing = Framing::Chunked;
            m_chunkStep = ChunkStep::Size;
        } else {
            bool numeric = false;
            const qint64 announced = length.trimmed().toLongLong(&numeric);
            if (numeric && announced >= 0) {
                m_total = announced;
                m_framing = Framing::Length;
            } else {
                m_framing = Framing::UntilClose;
            }
        }
        if (m_framing == Framing::None || (m_framing == Framing::Length && m_total == 0))
            finishBody();
        return true;
    }

    // False while more bytes are needed.
    bool parseChunk() {
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0) {
                if (m_buffer.size() > kHeaderLimit)
                    fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                line.truncate(extension);
            bool ok = false;
            m_chunkLeft = line.trimmed().toLongLong(&ok, 16);
            if (!ok || m_chunkLeft < 0) {
                fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            m_chunkStep = m_chunkLeft == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            return true;
        }
        case ChunkStep::Data: {
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(m_chunkLeft, m_buffer.size()));
            if (take == 0)
                return false;
            takeBody(m_buffer.constData(), take);
            m_buffer.remove(0, take);
            m_chunkLeft -= take;
            if (m_chunkLeft == 0)
                m_chunkStep = ChunkStep::DataEnd;
            return true;
        }
        case ChunkStep::DataEnd:
            if (m_buffer.size() < 2)
                return false;
            if (!m_buffer.startsWith("\r\n")) {
                fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            m_buffer.remove(0, 2);
            m_chunkStep = ChunkStep::Size;
            return true;
        case ChunkStep::Trailer: {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0) {
                if (m_buffer.size() > kHeaderLimit)
                    fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            const bool last = end == 0;
            m_buffer.remove(0, end + 2);
            if (last)
                finishBody();
            return true;
        }
        }
        return false;
    }

    void takeBody(const char* data, qsizetype size) {
        if (m_done || size <= 0)
            return;
        if (m_framing == Framing::Length)
            size = static_cast<qsizetype>(
                std::min<qint64>(size, m_total - m_received)); // a longer answer is cut at its length
        m_received += size;
        if (m_accepted) {
            keepEnds(data, size);
            if (m_file->write(data, size) != size) {
                fail(HttpErrorType::Unknown,
                     QStringLiteral("cannot write the file: ") + m_file->errorString());
                return;
            }
            if (m_target.progress) {
                m_target.progress(m_received, m_total);
                if (m_done)
                    return; // the progress callback cancelled the request
            }
        } else if (m_errorBody.size() < kErrorBodyLimit) {
            m_errorBody.append(data, std::min<qsizetype>(size, kErrorBodyLimit - m_errorBody.size()));
        }
        if (m_framing == Framing::Length && m_received >= m_total)
            finishBody();
    }

    // The first and the last bytes of the file, for checks of its kind without reading it back.
    void keepEnds(const char* data, qsizetype size) {
        if (m_head.size() < HttpResponse::kFileEndBytes)
            m_head.append(data, std::min(size, HttpResponse::kFileEndBytes - m_head.size()));
        if (size >= HttpResponse::kFileEndBytes) {
            m_tail = QByteArray(data + size - HttpResponse::kFileEndBytes, HttpResponse::kFileEndBytes);
        } else {
            m_tail.append(data, size);
            if (m_tail.size() > HttpResponse::kFileEndBytes)
                m_tail.remove(0, m_tail.size() - HttpResponse::kFileEndBytes);
        }
    }

    void finishBody() {
        if (m_done)
            return;
        retireSocket();
        if (!m_accepted) {
            m_response.body = m_errorBody;
            m_failure.emplace(HttpErrorType::BadResponse,
                              m_what + QStringLiteral(": status %1").arg(m_response.statusCode), m_options,
                              m_response);
            complete();
            return;
        }
        if (m_total < 0 && m_target.progress)
            m_target.progress(m_received, m_received);
        if (m_done)
            return;
        QString error;
        const bool written = m_file->flush();
        if (!written)
            error = m_file->errorString();
        m_file->close();
        if (written && replaceFile(m_file->fileName(), m_target.filePath, &error)) {
            m_file.reset();
            m_response.fileSize = m_received;
            m_response.fileHead = m_head;
            m_response.fileTail = m_tail;
        } else {
            m_failure.emplace(HttpErrorType::Unknown,
                              m_what + QStringLiteral(": cannot write the file: ") + error, m_options,
                              m_response);
        }
        complete();
    }

    void redirect(const QString& location) {
        const QUrl next = m_url.resolved(QUrl::fromEncoded(location.toUtf8()));
        if (++m_redirects > kMaxRedirects) {
            fail(HttpErrorType::ConnectionError, QStringLiteral("too many redirects"));
        } else if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")) {
            fail(HttpErrorType::ConnectionError,
                 QStringLiteral("redirected to an address that is not http(s)"));
        } else if (m_url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http")) {
            fail(HttpErrorType::ConnectionError, QStringLiteral("redirected from https to http"));
        } else {
            connectTo(next);
        }
    }

    void fail(HttpErrorType type, const QString& detail) {
        if (m_done)
            return;
        m_failure.emplace(type, m_what + QStringLiteral(": ") + detail, m_options);
        complete();
    }

    void complete() {
        m_done = true;
        m_timer.stop();
        retireSocket();
        if (m_failure && m_file) {
            m_file->remove();
            m_file.reset();
        }
        if (auto waiter = std::exchange(m_waiter, {}))
            QMetaObject::invokeMethod(
                &m_context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    QObject m_context; // receiver of every connection: they end with the exchange
    RequestOptions m_options;
    DownloadTarget m_target;
    QString m_what;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    QUrl m_url;
    int m_redirects = 0;
    QTcpSocket* m_socket = nullptr;
    QList<QTcpSocket*> m_retired;
    std::unique_ptr<QFile> m_file;
    Phase m_phase = Phase::Connecting;
    QByteArray m_buffer;
    bool m_headersDone = false;
    Framing m_framing = Framing::UntilClose;
    ChunkStep m_chunkStep = ChunkStep::Size;
    qint64 m_chunkLeft = 0;
    qint64 m_total = -1;
    qint64 m_received = 0;
    bool m_accepted = false;
    QByteArray m_errorBody;
    QByteArray m_head;
    QByteArray m_tail;
    HttpResponse m_response;
    std::optional<HttpException> m_failure;
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
};

struct ExchangeOver {
    Exchange* exchange;
    bool await_ready() const noexcept { return exchange->isDone(); }
    void await_suspend(std::coroutine_handle<> waiter) const { exchange->setWaiter(waiter); }
    void await_resume() const noexcept {}
};

} // namespace

bool SocketDownload::handles(const RequestOptions& options) {
    if (options.method.toUpper() != "GET" || !options.body.isEmpty())
        return false;
    const QUrl url = options.uri();
    if (!url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https") && !QSslSocket::supportsSsl())
        return false;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy ||
           proxies.first().type() == QNetworkProxy::DefaultProxy;
}

QCoro::Task<HttpResponse> SocketDownload::run(RequestOptions options, DownloadTarget target) {
    auto exchange = std::make_shared<Exchange>(options, std::move(target));
    QString error;
    if (!exchange->openFile(&error))
        throw HttpException(HttpErrorType::Unknown,
                            exchange->what() + QStringLiteral(": cannot write the file: ") + error, options);
    exchange->start();
    if (!exchange->isDone()) {
        const ExchangeOver over{exchange.get()};
        co_await over;
    }
    co_return exchange->outcome();
}

} // namespace lumaret
