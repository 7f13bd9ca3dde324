/*
 * Downloads a GET answer straight into a file over a raw TCP or TLS socket. run() opens a scratch
 * file next to the target, starts an Exchange and suspends until the exchange is over. The
 * Exchange reacts to socket signals: it connects, writes the request, parses the header, finds the
 * body's end by length, chunks or close, and follows redirects. On success it renames the scratch
 * file over the target. finishBody() and fail() each lead to complete(), which resumes the waiting
 * coroutine through a queued call; handles() decides which requests may take this path.
 */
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
// _redirects is incremented before the check, so the 51st redirect fails the exchange.
constexpr int kMaxRedirects = 50;

// Connecting lasts until the whole request is written or the first answer byte arrives; it decides
// which time-out arm() applies.
enum class Phase { Connecting, Receiving };
// How the body's end is found: no body at all, Content-Length, chunked encoding, or the server
// closing the connection.
enum class Framing { None, Length, Chunked, UntilClose };
// Chunk parser states: the hex size line, the chunk's bytes, the CRLF after them, then trailer
// lines up to an empty one.
enum class ChunkStep { Size, Data, DataEnd, Trailer };

// A failed TLS handshake becomes BadCertificate, internal or misuse errors become Unknown, and
// every other socket error, such as a refused connection or a failed host lookup, becomes
// ConnectionError.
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

// 300 and 304 are not followed; a 304 ends as an answer with no body.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// "dir/name.ext" → "dir/name.~1a2b3c4d.ext": the scratch file keeps the target's extension, so
// whoever sweeps leftovers by extension also finds those of an interrupted run.
QString temporaryName(const QString& filePath) {
    // A dot only marks an extension when it comes after the last slash and is not the name's first
    // character, e.g. "dir.v2/file" and "dir/.cache" get the mark appended at the end.
    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = filePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype split = dot > slash + 1 ? dot : filePath.size();
    // A random 32-bit value in hex; a name clash is handled by the retries in openFile().
    const QString mark = QStringLiteral(".~") + QString::number(QRandomGenerator::global()->generate(), 16);
    return filePath.left(split) + mark + filePath.mid(split);
}

// Renames in one step over an existing target; on failure the system's message goes to `error` and
// false is returned.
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
        : _options(std::move(options)), _target(std::move(target)) {
        _what = QString::fromLatin1(_options.method) + QLatin1Char(' ') + _options.loggableUrl();
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, &_context, [this] { onSilence(); });
        if (_options.cancelToken) {
            QObject::connect(_options.cancelToken->state(), &detail::CancelState::cancelRequested, &_context,
                             [this] { fail(HttpErrorType::Cancel, QStringLiteral("cancelled")); });
        }
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // After success _file is already reset, so only an unfinished scratch file is removed here,
    // never the target.
    ~Exchange() {
        if (_file)
            _file->remove();
        retireSocket();
        // Never inside a socket's own signal: the exchange ends with its awaiting coroutine, which
        // the event loop resumes. So no deleteLater (one more posted event per download).
        qDeleteAll(_retired);
    }

    const QString& what() const { return _what; }

    // NewOnly refuses an existing name, so a clash retries with a fresh random name, up to eight
    // times; any other open error stops at once and leaves its text in `error`.
    bool openFile(QString* error) {
        // A name of our own (not QTemporaryFile): an unnamed file given a name later costs two
        // more calls into the file system per download, and its owner-only mode would differ
        // from every other file of the cache.
        for (int tries = 0; tries < 8; ++tries) {
            _file = std::make_unique<QFile>(temporaryName(_target.filePath));
            if (_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return true;
            *error = _file->errorString();
            if (_file->exists())
                continue; // taken: another name
            break;
        }
        _file.reset();
        return false;
    }

    // _elapsed starts before the first connect, so logged times include connecting, redirects and
    // the whole body.
    void start() {
        _elapsed.start();
        connectTo(_options.uri());
    }

    bool isDone() const { return _done; }

    // The coroutine to resume once the exchange is over (resumed from the event loop, never from
    // inside a socket's signal).
    void setWaiter(std::coroutine_handle<> waiter) { _waiter = waiter; }

    // The answer, or the failure as HttpException; the file is in place on success.
    HttpResponse outcome() {
        // A status the validator rejected is logged at info level like any answer; other failures
        // go out as warnings with the error type's name.
        if (_failure) {
            if (_failure->type() == HttpErrorType::BadResponse)
                qCInfo(lcHttp).noquote()
                    << _what << "->" << _failure->statusCode() << '(' << _elapsed.elapsed() << "ms)";
            else
                qCWarning(lcHttp).noquote() << _what << "failed:" << httpErrorTypeName(_failure->type())
                                            << '(' << _elapsed.elapsed() << "ms)";
            throw *_failure;
        }
        qCInfo(lcHttp).noquote() << _what << "->" << _response.statusCode << '(' << _elapsed.elapsed()
                                 << "ms)";
        return _response;
    }

private:
    // Resets per-connection parse state, for the first request and again for each redirect. Body
    // counters need no reset: a redirect is taken before any body byte is counted. The old socket
    // is retired rather than deleted, since a redirect is reached from inside its readyRead.
    void connectTo(const QUrl& url) {
        _url = url;
        _buffer.clear();
        _headersDone = false;
        _phase = Phase::Connecting;
        // In the Connecting phase the connect time-out covers the host lookup, the TCP and TLS
        // handshakes and writing the request.
        arm();
        const bool secure = url.scheme() == QLatin1String("https");
        retireSocket();
        // For https the request waits for the encrypted signal, i.e. the end of the TLS handshake;
        // for plain http it goes out on connected.
        QTcpSocket* socket = secure ? new QSslSocket : new QTcpSocket;
        _socket = socket;
        socket->setProxy(QNetworkProxy::NoProxy); // handles() only takes addresses without a proxy
        if (secure) {
            auto* tls = static_cast<QSslSocket*>(socket);
            QObject::connect(tls, &QSslSocket::encrypted, &_context, [this] { sendRequest(); });
        } else {
            QObject::connect(socket, &QTcpSocket::connected, &_context, [this] { sendRequest(); });
        }
        QObject::connect(socket, &QTcpSocket::bytesWritten, &_context, [this] { onWritten(); });
        QObject::connect(socket, &QTcpSocket::readyRead, &_context, [this] { onReadable(); });
        QObject::connect(socket, &QTcpSocket::disconnected, &_context, [this] { onClosed(); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, &_context,
                         [this](QAbstractSocket::SocketError error) { onError(error); });
        // When the address names no port, 443 or 80 is used by scheme.
        const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
        if (secure)
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
        else
            socket->connectToHost(url.host(), port);
    }

    // Done with the current connection; it is deleted with the exchange, since this may run
    // inside one of its signals.
    void retireSocket() {
        if (!_socket)
            return;
        QObject::disconnect(_socket, nullptr, &_context, nullptr); // its last signals are nobody's business
        // The connection drops at once, unsent data included; the object waits in _retired until
        // the destructor deletes it.
        _socket->abort();
        _retired.append(std::exchange(_socket, nullptr));
    }

    void sendRequest() {
        if (_done)
            return;
        QUrl target = _url;
        QUrl::FormattingOptions format =
            QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded;
        if (target.path().isEmpty())
            target.setPath(QStringLiteral("/"));
        else
            format |= QUrl::NormalizePathSegments;
        QByteArray request =
            _options.method.toUpper() + ' ' + target.toEncoded(format) +
            " HTTP/1.1\r\nHost: " + _url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() +
            "\r\n";
        bool userAgent = false;
        bool acceptEncoding = false;
        for (const auto& [name, value] : _options.headers.fields()) {
            // One request per connection: the connection always closes after the answer.
            if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Connection"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0)
                continue;
            // A caller's own User-Agent or Accept-Encoding suppresses the default added after the
            // loop; names are sent as Latin-1 and values as UTF-8.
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
        // The written bytes raise bytesWritten, and onWritten() switches to the receive time-out
        // once nothing is left to write.
        _socket->write(request);
    }

    // Only when the socket's write buffer is empty does the receive time-out replace the connect
    // one.
    void onWritten() {
        if (_done || _phase != Phase::Connecting)
            return;
        if (_socket->bytesToWrite() == 0) {
            _phase = Phase::Receiving;
            arm();
        }
    }

    // Every read counts as a sign of life and restarts the time-out. Until the header is done, and
    // for the whole of a chunked body, bytes go through _buffer and the parser; a length or
    // until-close body goes straight to takeBody().
    void onReadable() {
        if (_done)
            return;
        if (_phase == Phase::Connecting)
            _phase = Phase::Receiving;
        arm();
        QByteArray data = _socket->readAll();
        if (data.isEmpty())
            return;
        if (!_headersDone || _framing == Framing::Chunked) {
            _buffer += data;
            parse();
        } else {
            takeBody(data.constData(), data.size());
        }
    }

    // Bytes that arrived together with the close are drained first, since they may complete the
    // answer. The socket check then stops here when that drain finished the exchange or redirected
    // to a new socket. Only an until-close body ends normally on close; a close during the header,
    // short of the length or mid-chunk fails.
    void onClosed() {
        if (_done || !_socket)
            return;
        QTcpSocket* socket = _socket;
        if (socket->bytesAvailable() > 0)
            onReadable();
        if (_done || socket != _socket)
            return;
        if (_headersDone && _framing == Framing::UntilClose)
            finishBody();
        else
            fail(HttpErrorType::ConnectionError,
                 QStringLiteral("the connection closed before the whole answer arrived"));
    }

    // A close by the server goes the close path, so an until-close body can still finish; any
    // other error fails with the socket's text.
    void onError(QAbstractSocket::SocketError error) {
        if (_done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        fail(typeOfSocketError(error), _socket ? _socket->errorString() : QStringLiteral("connection error"));
    }

    // Fires once nothing has moved for the current phase's whole limit, e.g. a receiveTimeout of
    // 30000 ms and no data for 30 s gives ReceiveTimeout with "nothing for 30000 ms".
    void onSilence() {
        const auto limit = _limit();
        fail(_phase == Phase::Connecting ? HttpErrorType::ConnectTimeout : HttpErrorType::ReceiveTimeout,
             QStringLiteral("nothing for %1 ms").arg(limit.count()));
    }

    // An unset time-out reads as 0, which arm() takes as no limit.
    std::chrono::milliseconds _limit() const {
        const auto& limit = _phase == Phase::Connecting ? _options.connectTimeout : _options.receiveTimeout;
        return limit.value_or(std::chrono::milliseconds{0});
    }

    // Every sign of life restarts the current phase's limit: the limits measure silence.
    void arm() {
        const auto limit = _limit();
        if (limit.count() > 0)
            _timer.start(limit);
        else
            _timer.stop();
    }

    // Loops while progress is made. Non-chunked bodies hand the buffered rest to takeBody() once,
    // and chunked ones step the chunk parser until it needs more bytes. A 1xx answer returns true
    // with _headersDone still false, so the loop looks for the next header block in the same
    // buffer.
    void parse() {
        while (!_done) {
            if (!_headersDone) {
                if (!parseHeaders())
                    return;
                continue;
            }
            if (_framing != Framing::Chunked) {
                if (!_buffer.isEmpty()) {
                    const QByteArray rest = std::exchange(_buffer, QByteArray());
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
        // Only CRLF CRLF ends the header block; lines are then split on LF and trimmed, which
        // removes the CRs.
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (_buffer.size() > kHeaderLimit)
                fail(HttpErrorType::ConnectionError, QStringLiteral("the answer's header is too long"));
            return false;
        }
        const QList<QByteArray> lines = _buffer.left(end).split('\n');
        _buffer.remove(0, end + 4);
        const QByteArray statusLine = lines.value(0).trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.value(1).toInt(&ok);
        // "HTTP/1.1 200 OK" gives 200, while "HTTP/2 200" or a status outside 100 to 999 fails the
        // exchange.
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
            // Repeated header names are joined with ", " in arrival order into one value.
            const QString earlier = headers.value(name);
            headers.set(name, earlier.isNull() ? value : earlier + QStringLiteral(", ") + value);
        }
        // A redirect status without a Location header is kept as the answer itself.
        if (isRedirect(status) && headers.contains(QStringLiteral("Location"))) {
            redirect(headers.value(QStringLiteral("Location")));
            return false;
        }
        _headersDone = true;
        _response.statusCode = status;
        // The reason is everything after the second space, e.g. "HTTP/1.1 404 Not Found" gives
        // "Not Found"; with no second space it stays empty.
        const qsizetype reasonAt = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
        _response.statusMessage =
            reasonAt < 0 ? QString() : QString::fromLatin1(statusLine.mid(reasonAt + 1));
        _response.headers = headers;
        _response.url = _url;
        _response.request = _options;
        // _accepted decides where body bytes go: into the file, or into the capped error body.
        _accepted = _options.validateStatus ? _options.validateStatus(status) : defaultValidateStatus(status);
        _total = -1;
        const QString encoding = headers.value(QStringLiteral("Transfer-Encoding")).toLower();
        const QString length = headers.value(QStringLiteral("Content-Length"));
        // 204, 304 and HEAD answers have no body whatever their headers say; chunked encoding wins
        // over Content-Length, and a missing or non-numeric length means the body runs until
        // close.
        if (status == 204 || status == 304 || _options.method.toUpper() == "HEAD") {
            _framing = Framing::None;
        } else if (encoding.contains(QLatin1String("chunked"))) {
            _framing = Framing::Chunked;
            _chunkStep = ChunkStep::Size;
        } else {
            bool numeric = false;
            const qint64 announced = length.trimmed().toLongLong(&numeric);
            if (numeric && announced >= 0) {
                _total = announced;
                _framing = Framing::Length;
            } else {
                _framing = Framing::UntilClose;
            }
        }
        // With no body, or Content-Length 0, the exchange finishes here; parse() then stops on
        // _done.
        if (_framing == Framing::None || (_framing == Framing::Length && _total == 0))
            finishBody();
        return true;
    }

    // False while more bytes are needed.
    bool parseChunk() {
        switch (_chunkStep) {
        case ChunkStep::Size: {
            // A size line such as "1a;name=v" loses its extension and gives 0x1a = 26 bytes; a
            // size of 0 moves on to the trailer.
            const qsizetype end = _buffer.indexOf("\r\n");
            if (end < 0) {
                if (_buffer.size() > kHeaderLimit)
                    fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            QByteArray line = _buffer.left(end);
            _buffer.remove(0, end + 2);
            if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                line.truncate(extension);
            bool ok = false;
            _chunkLeft = line.trimmed().toLongLong(&ok, 16);
            if (!ok || _chunkLeft < 0) {
                fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            _chunkStep = _chunkLeft == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            return true;
        }
        case ChunkStep::Data: {
            // Takes only what both the chunk and the buffer hold; with an empty buffer it waits
            // for more bytes.
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(_chunkLeft, _buffer.size()));
            if (take == 0)
                return false;
            takeBody(_buffer.constData(), take);
            _buffer.remove(0, take);
            _chunkLeft -= take;
            if (_chunkLeft == 0)
                _chunkStep = ChunkStep::DataEnd;
            return true;
        }
        // The chunk's bytes must be followed by exactly CRLF; anything else fails the exchange.
        case ChunkStep::DataEnd:
            if (_buffer.size() < 2)
                return false;
            if (!_buffer.startsWith("\r\n")) {
                fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            _buffer.remove(0, 2);
            _chunkStep = ChunkStep::Size;
            return true;
        case ChunkStep::Trailer: {
            const qsizetype end = _buffer.indexOf("\r\n");
            if (end < 0) {
                if (_buffer.size() > kHeaderLimit)
                    fail(HttpErrorType::ConnectionError, QStringLiteral("malformed chunked answer"));
                return false;
            }
            // Trailer lines are skipped; the empty line after them ends the body.
            const bool last = end == 0;
            _buffer.remove(0, end + 2);
            if (last)
                finishBody();
            return true;
        }
        }
        return false;
    }

    // With a known length the excess is dropped, e.g. Content-Length 100, 60 already received and
    // 50 arriving: only 40 are counted and written, then the body finishes.
    void takeBody(const char* data, qsizetype size) {
        if (_done || size <= 0)
            return;
        if (_framing == Framing::Length)
            size = static_cast<qsizetype>(
                std::min<qint64>(size, _total - _received)); // a longer answer is cut at its length
        _received += size;
        // An accepted answer writes to the file and reports progress; a rejected one keeps at most
        // kErrorBodyLimit bytes and drops the rest.
        if (_accepted) {
            keepEnds(data, size);
            if (_file->write(data, size) != size) {
                fail(HttpErrorType::Unknown,
                     QStringLiteral("cannot write the file: ") + _file->errorString());
                return;
            }
            if (_target.progress) {
                _target.progress(_received, _total);
                if (_done)
                    return; // the progress callback cancelled the request
            }
        } else if (_errorBody.size() < kErrorBodyLimit) {
            _errorBody.append(data, std::min<qsizetype>(size, kErrorBodyLimit - _errorBody.size()));
        }
        if (_framing == Framing::Length && _received >= _total)
            finishBody();
    }

    // The first and the last bytes of the file, for checks of its kind without reading it back.
    void keepEnds(const char* data, qsizetype size) {
        // _head fills once from the first bytes, and _tail keeps the last kFileEndBytes across
        // writes. If kFileEndBytes were 16, writes of 10 then 10 bytes would leave the last 6 of
        // the first and all 10 of the second.
        if (_head.size() < HttpResponse::kFileEndBytes)
            _head.append(data, std::min(size, HttpResponse::kFileEndBytes - _head.size()));
        if (size >= HttpResponse::kFileEndBytes) {
            _tail = QByteArray(data + size - HttpResponse::kFileEndBytes, HttpResponse::kFileEndBytes);
        } else {
            _tail.append(data, size);
            if (_tail.size() > HttpResponse::kFileEndBytes)
                _tail.remove(0, _tail.size() - HttpResponse::kFileEndBytes);
        }
    }

    // A rejected status ends with the kept error body inside a BadResponse exception, and
    // complete() removes the scratch file. With an unknown length, one last progress call reports
    // the received count as the total. The file is flushed, closed and renamed over the target;
    // only then is _file released, so the destructor cannot remove the target.
    void finishBody() {
        if (_done)
            return;
        retireSocket();
        if (!_accepted) {
            _response.body = _errorBody;
            _failure.emplace(HttpErrorType::BadResponse,
                             _what + QStringLiteral(": status %1").arg(_response.statusCode), _options,
                             _response);
            complete();
            return;
        }
        if (_total < 0 && _target.progress)
            _target.progress(_received, _received);
        // The final progress call may have cancelled the request.
        if (_done)
            return;
        QString error;
        const bool written = _file->flush();
        if (!written)
            error = _file->errorString();
        _file->close();
        // A failed flush skips the rename and reports flush's error instead.
        if (written && replaceFile(_file->fileName(), _target.filePath, &error)) {
            _file.reset();
            _response.fileSize = _received;
            _response.fileHead = _head;
            _response.fileTail = _tail;
        } else {
            _failure.emplace(HttpErrorType::Unknown,
                             _what + QStringLiteral(": cannot write the file: ") + error, _options,
                             _response);
        }
        complete();
    }

    void redirect(const QString& location) {
        const QUrl next = _url.resolved(QUrl::fromEncoded(location.toUtf8()));
        if (++_redirects > kMaxRedirects) {
            fail(HttpErrorType::ConnectionError, QStringLiteral("too many redirects"));
        } else if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")) {
            fail(HttpErrorType::ConnectionError,
                 QStringLiteral("redirected to an address that is not http(s)"));
        } else if (_url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http")) {
            fail(HttpErrorType::ConnectionError, QStringLiteral("redirected from https to http"));
        } else {
            connectTo(next);
        }
    }

    // The first outcome wins: a failure after the exchange is done, such as a late cancel, is
    // ignored.
    void fail(HttpErrorType type, const QString& detail) {
        if (_done)
            return;
        _failure.emplace(type, _what + QStringLiteral(": ") + detail, _options);
        complete();
    }

    // Stopping the timer and retiring the socket means no further handler runs, and on failure the
    // scratch file is deleted. The resume is queued on _context, so the coroutine, and the
    // exchange it owns, never runs or dies inside a socket signal. If the exchange ends before
    // run() awaits, no waiter is set and run() skips the wait.
    void complete() {
        _done = true;
        _timer.stop();
        retireSocket();
        if (_failure && _file) {
            _file->remove();
            _file.reset();
        }
        if (auto waiter = std::exchange(_waiter, {}))
            QMetaObject::invokeMethod(
                &_context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    QObject _context; // receiver of every connection: they end with the exchange
    RequestOptions _options;
    DownloadTarget _target;
    QString _what;
    QElapsedTimer _elapsed;
    QTimer _timer;
    QUrl _url;
    int _redirects = 0;
    // The live connection or null; _retired holds every earlier one until the destructor.
    QTcpSocket* _socket = nullptr;
    QList<QTcpSocket*> _retired;
    std::unique_ptr<QFile> _file;
    Phase _phase = Phase::Connecting;
    QByteArray _buffer;
    bool _headersDone = false;
    Framing _framing = Framing::UntilClose;
    ChunkStep _chunkStep = ChunkStep::Size;
    qint64 _chunkLeft = 0;
    // -1 while the body's length is unknown; it is passed as the total to the progress callback.
    qint64 _total = -1;
    qint64 _received = 0;
    bool _accepted = false;
    QByteArray _errorBody;
    QByteArray _head;
    QByteArray _tail;
    HttpResponse _response;
    std::optional<HttpException> _failure;
    bool _done = false;
    std::coroutine_handle<> _waiter;
};

// Awaitable for run(): ready at once when the exchange is done, otherwise it hands the coroutine
// to the exchange for complete() to resume.
struct ExchangeOver {
    Exchange* exchange;
    bool await_ready() const noexcept { return exchange->isDone(); }
    void await_suspend(std::coroutine_handle<> waiter) const { exchange->setWaiter(waiter); }
    void await_resume() const noexcept {}
};

} // namespace

// Only a GET without a body or user info qualifies, and https only where TLS is available. The
// system proxy for the address must be none or the default, since the socket itself always
// connects without a proxy; anything else is refused here.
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

// The options copy kept here serves the exception when the file cannot be opened. The shared_ptr
// keeps the exchange alive across the suspension; outcome() returns the response or throws, and
// the exchange and its retired sockets are destroyed with the frame.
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
