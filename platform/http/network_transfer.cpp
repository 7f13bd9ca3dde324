#include "platform/http/network_transfer.h"

#include "platform/http/connection_pool.h"
#include "platform/http/download_file.h"
#include "platform/http/tls_session_cache.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <memory>

// Failures are shown by default; the line of every request that succeeded only when asked for
// (QT_LOGGING_RULES="lumaret.http.info=true"): a queue of a thousand files would otherwise write a
// thousand lines.
Q_LOGGING_CATEGORY(lcHttp, "lumaret.http", QtWarningMsg)

namespace lumaret {

namespace {

// An error answer of a download keeps this much of its body (enough for a message or an HTML page).
constexpr qsizetype kErrorBodyLimit = 64 * 1024;

enum class Phase { Connecting, Sending, Receiving };

struct TransferState {
    Phase phase = Phase::Connecting;
    std::optional<HttpErrorType> abortedAs;
    QString abortDetail;
    QByteArray errorBody;
    std::unique_ptr<DownloadFile> file;
    bool statusAccepted = false;
    QPointer<QTimer> timer;
    qint64 moved = 0;         // bytes sent and received so far, headers included
    qint64 movedAtWindow = 0; // at the start of the current rate window
    qint64 headerBytes = 0;
    qint64 bodyBytes = 0;
    qint64 readBytes = 0;         // of a download's body, taken off the reply
    qint64 declared = -1;         // the answer's Content-Length, -1 without one
    QByteArray memoryBody;        // of an answer read into memory, taken off the reply so far
    qint64 ceiling = 0;           // the largest body accepted, 0 for none
    qint64 seenAtArm = 0;         // what had arrived when the current phase's limit was last started
    bool stoppedAtHeader = false; // the header was all the request wanted
    QPointer<detail::TransferEnd> end;
};

// Everything that has arrived so far, whether taken off the reply or not: the network manager
// may hold back its readyRead signals while it is busy, never the bytes it puts in the reply.
qint64 arrived(const TransferState& state, const QNetworkReply* raw) {
    return state.moved + state.readBytes + state.memoryBody.size() + raw->bytesAvailable();
}

// The reply's handlers share the transfer state until the reply is deleted later; the scratch
// file of a failed download goes at once.
struct DiscardUnlessCommitted {
    std::shared_ptr<TransferState> state;
    ~DiscardUnlessCommitted() {
        if (state->file)
            state->file->discard();
    }
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};

struct LaterDeleter {
    void operator()(QObject* object) const {
        if (object)
            object->deleteLater();
    }
};

HttpErrorType timeoutOf(Phase phase) {
    switch (phase) {
    case Phase::Connecting:
        return HttpErrorType::ConnectTimeout;
    case Phase::Sending:
        return HttpErrorType::SendTimeout;
    case Phase::Receiving:
        return HttpErrorType::ReceiveTimeout;
    }
    return HttpErrorType::ReceiveTimeout;
}

std::chrono::milliseconds limitOf(Phase phase, const RequestOptions& options) {
    switch (phase) {
    case Phase::Connecting:
        return options.connectTimeout.value_or(std::chrono::milliseconds{0});
    case Phase::Sending:
        return options.sendTimeout.value_or(std::chrono::milliseconds{0});
    case Phase::Receiving:
        return options.receiveTimeout.value_or(std::chrono::milliseconds{0});
    }
    return std::chrono::milliseconds{0};
}

HttpErrorType typeOfNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorType::BadCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpErrorType::Cancel;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return HttpErrorType::ConnectionError;
    default:
        return HttpErrorType::Unknown;
    }
}

// Errors below 200 happen on the way (socket, TLS, proxy); from 200 on Qt restates the status of
// an answer that did arrive (and without a status there was no answer to keep).
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString describe(const RequestOptions& options) {
    return QString::fromLatin1(options.method) + QLatin1Char(' ') + options.loggableUrl();
}

QNetworkReply* sendRequest(const RequestOptions& options, const QNetworkRequest& request,
                           const QByteArray& data, QNetworkAccessManager& manager) {
    const QByteArray method = options.method.toUpper();
    if (method == "GET" && data.isEmpty())
        return manager.get(request);
    if (method == "HEAD")
        return manager.head(request);
    // An empty body goes as no body at all: the manager announces an empty upload device's end
    // neither as upload progress nor as requestSent, so the request would seem to be connecting
    // until its answer came.
    if (data.isEmpty()) {
        QNetworkRequest bodiless = request;
        if (method == "POST" || method == "PUT" || method == "PATCH")
            bodiless.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        return manager.sendCustomRequest(bodiless, method);
    }
    return manager.sendCustomRequest(request, method, data);
}

constexpr int kMaxRedirects = 20;

QCoro::Task<HttpResponse> runTrip(RequestOptions options, std::optional<DownloadTarget> target, int redirects,
                                  bool resent = false);

// 305 ("use proxy") is not among them: it would let a server pick our proxy.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString originOf(const QUrl& url) {
    return url.scheme() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

// The request a redirect asks for: no less safe than the original address, without the
// credentials of the first origin when it leads elsewhere, and a GET where HTTP says so.
RequestOptions redirected(const RequestOptions& options, const QUrl& from, const QString& location,
                          int status, int redirects) {
    const QUrl to = from.resolved(QUrl::fromEncoded(location.toUtf8()));
    const QString what = describe(options);
    if (redirects >= kMaxRedirects)
        throw HttpException(HttpErrorType::ConnectionError, what + QStringLiteral(": too many redirects"),
                            options);
    if (!to.isValid() || (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https")))
        throw HttpException(HttpErrorType::ConnectionError,
                            what + QStringLiteral(": redirected to an address that is not http(s)"), options);
    if (from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http"))
        throw HttpException(HttpErrorType::ConnectionError,
                            what + QStringLiteral(": redirected from https to http"), options);
    RequestOptions next = options;
    next.path = to.toString(QUrl::FullyEncoded);
    next.baseUrl = QString();
    next.queryParameters.clear();
    if (originOf(to) != originOf(from)) {
        for (const char* secret : {"Authorization", "Cookie", "Proxy-Authorization"})
            next.headers.remove(QLatin1String(secret));
    }
    const QByteArray method = options.method.toUpper();
    if (status == 303 ? method != "HEAD" : ((status == 301 || status == 302) && method == "POST")) {
        next.method = "GET";
        next.body = RequestBody();
        next.headers.remove(QStringLiteral("Content-Type"));
        next.contentType = QString();
    }
    return next;
}

// Once a transfer has given up on its reply, nothing the network thread still sends that reply
// reaches it: an error already on its way would otherwise arrive after the abort as a second
// error (Qt's "must only be called once" warning), as it does when a server closes at the moment
// the transfer gives up, and late data would only be buffered for nobody.
class LateCallFilter : public QObject {
public:
    LateCallFilter(std::shared_ptr<TransferState> state, QNetworkReply* reply)
        : QObject(reply), _state(std::move(state)) {
        reply->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall && (_state->abortedAs || _state->stoppedAtHeader))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::shared_ptr<TransferState> _state;
};

// Stops the reply's transfer. A reply Qt has already given an error of its own is not aborted
// (that would be a second error on it) but left: the transfer ends on the next turn of the event
// loop without it, and deleting it closes its connection.
void giveUp(const std::shared_ptr<TransferState>& state, QNetworkReply* raw) {
    if (raw->isFinished())
        return;
    if (raw->error() == QNetworkReply::NoError) {
        raw->abort();
        return;
    }
    QTimer::singleShot(0, state->end, [end = state->end]() {
        if (end)
            emit end->ended();
    });
}

// The first fault ends the transfer and is the one it reports. A reply that has already finished
// (its last progress can come after the end) still fails.
void abortWith(const std::shared_ptr<TransferState>& state, QNetworkReply* raw, HttpErrorType type,
               const QString& detail) {
    if (state->abortedAs || state->stoppedAtHeader)
        return;
    state->abortedAs = type;
    state->abortDetail = detail;
    // What a failed transfer took goes at once, however long its reply lingers.
    state->memoryBody = QByteArray();
    state->errorBody = QByteArray();
    giveUp(state, raw);
}

// True (and the transfer aborted) once the body is over the request's ceiling.
bool overCeiling(const std::shared_ptr<TransferState>& state, QNetworkReply* raw, qint64 bodyBytes) {
    const qint64 ceiling = state->ceiling;
    if (ceiling <= 0 || bodyBytes <= ceiling)
        return false;
    abortWith(state, raw, HttpErrorType::TooLarge,
              QStringLiteral("the answer is over the limit of %1 bytes").arg(ceiling));
    return true;
}

// The one length every Content-Length field of the answer agrees on: -1 when there is none,
// nullopt when they disagree or one is not a number (the body's end would be guesswork).
std::optional<qint64> declaredLength(QNetworkReply* raw) {
    std::optional<qint64> length;
    for (const auto& [name, value] : raw->rawHeaderPairs()) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : value.split(',')) {
            bool ok = false;
            const qint64 n = part.trimmed().toLongLong(&ok);
            if (!ok || n < 0 || (length && *length != n))
                return std::nullopt;
            length = n;
        }
    }
    return length.value_or(-1);
}

// The framing rules every answer must keep beyond what the network manager checks; the reason
// when it breaks one. The body's end must follow from the header alone: Content-Length fields
// agree (declaredLength), and no answer declares a length beside a transfer coding (the two would
// give two ends). The status line's version is not checked: the network manager takes any
// "HTTP/d.d" and does not tell which.
std::optional<QString> framingFault(QNetworkReply* raw) {
    bool hasLength = false;
    bool hasCoding = false;
    for (const auto& [name, value] : raw->rawHeaderPairs()) {
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        hasCoding = hasCoding || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
    }
    if (hasLength && hasCoding)
        return QStringLiteral("the answer declares both a length and a transfer coding");
    if (!declaredLength(raw))
        return QStringLiteral("the answer declares conflicting or malformed lengths");
    return std::nullopt;
}

// Sets up the time-outs, the cancel hook and the file sink of one reply. Kept out of the
// coroutine on purpose: GCC 12 destroys lambda captures made inside a coroutine frame twice.
void watchReply(QNetworkReply* raw, const std::shared_ptr<TransferState>& state,
                const RequestOptions& options, const std::optional<DownloadTarget>& target) {
    // Each phase has its own limit; every sign of life restarts the current one, so the limits
    // measure silence, not the length of the whole transfer.
    auto* timer = new QTimer(raw);
    timer->setSingleShot(true);
    state->timer = timer;
    auto arm = [timer, state, raw, options]() {
        state->seenAtArm = arrived(*state, raw);
        const auto limit = limitOf(state->phase, options);
        if (limit.count() > 0)
            timer->start(limit);
        else
            timer->stop();
    };
    auto enter = [state, arm](Phase phase) {
        if (phase >= state->phase) {
            state->phase = phase;
            arm();
        }
    };
    QObject::connect(timer, &QTimer::timeout, raw, [state, raw, options, arm]() {
        // Bytes that came without a signal are a sign of life too.
        if (arrived(*state, raw) > state->seenAtArm) {
            arm();
            return;
        }
        abortWith(state, raw, timeoutOf(state->phase),
                  QStringLiteral("nothing for %1 ms").arg(limitOf(state->phase, options).count()));
    });
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw,
                     [enter, state, sentBefore = qint64(0)](qint64 sent, qint64) mutable {
                         if (sent > 0)
                             enter(Phase::Sending);
                         state->moved += sent - sentBefore;
                         sentBefore = sent;
                     });
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [enter]() { enter(Phase::Receiving); });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [enter, state, raw, options]() {
        enter(Phase::Receiving);
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        state->statusAccepted = status.isValid() && options.validateStatus(status.toInt()) &&
                                !(isRedirect(status.toInt()) && raw->hasRawHeader("Location"));
        qint64 headerBytes = 0;
        for (const auto& [name, value] : raw->rawHeaderPairs())
            headerBytes += name.size() + value.size() + 4;
        state->moved += headerBytes - state->headerBytes;
        state->headerBytes = headerBytes;
        const std::optional<qint64> length = declaredLength(raw);
        state->declared = length.value_or(-1);
        const bool bodiless = options.method.toUpper() == "HEAD";
        if (const std::optional<QString> fault = framingFault(raw))
            abortWith(state, raw, HttpErrorType::ConnectionError, *fault);
        else if (const qint64 ceiling = state->ceiling; !bodiless && ceiling > 0 && *length > ceiling)
            abortWith(state, raw, HttpErrorType::TooLarge,
                      QStringLiteral("the answer declares %1 bytes, over the limit of %2 bytes")
                          .arg(*length)
                          .arg(ceiling));
        else if (options.headersOnly && !state->abortedAs && !state->stoppedAtHeader) {
            state->stoppedAtHeader = true;
            giveUp(state, raw);
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [enter, state, raw, options]() {
        enter(Phase::Receiving);
        if (state->abortedAs || state->stoppedAtHeader)
            return;
        if (!state->file) {
            // The answer is taken off the reply as it comes, so the reply's read buffer holds the
            // network thread back instead of queueing all it can read for this thread.
            state->memoryBody += raw->readAll();
            overCeiling(state, raw, state->memoryBody.size());
            return;
        }
        const QByteArray chunk = raw->readAll();
        state->readBytes += chunk.size();
        if (overCeiling(state, raw, state->readBytes))
            return;
        if (!state->statusAccepted) {
            state->errorBody += chunk.left(kErrorBodyLimit - state->errorBody.size());
            return;
        }
        if (!state->file->write(chunk))
            abortWith(state, raw, HttpErrorType::FileError,
                      QStringLiteral("cannot write the file: ") + state->file->errorString());
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [state, raw](qint64 received, qint64) {
        state->moved += received - state->bodyBytes;
        state->bodyBytes = received;
        overCeiling(state, raw, received);
    });
    const qint64 floor = options.minimumRateBytes.value_or(0);
    const auto window = options.minimumRateWindow.value_or(std::chrono::milliseconds{0});
    if (floor > 0 && window.count() > 0) {
        // Whole windows only: a transfer that ends part-way through one is not judged on it.
        auto* rate = new QTimer(raw);
        rate->setInterval(window);
        QObject::connect(rate, &QTimer::timeout, raw, [state, raw, floor, window]() {
            const qint64 inWindow = state->moved - state->movedAtWindow;
            state->movedAtWindow = state->moved;
            if (inWindow < floor)
                abortWith(state, raw, timeoutOf(state->phase),
                          QStringLiteral("%1 bytes in %2 ms, under the floor of %3")
                              .arg(inWindow)
                              .arg(window.count())
                              .arg(floor));
        });
        rate->start();
    }
    if (target && target->progress) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [state, progress = target->progress](qint64 received, qint64 total) {
                             if (state->statusAccepted && !state->abortedAs)
                                 progress(received, total);
                         });
    }
    // Qt gives up on a compressed body that expands too far (or is corrupt) with an error but an
    // accepted status, and then may stop reading it: without this the answer passed for a short
    // one, or the transfer waited for its receive time-out.
    QObject::connect(raw, &QNetworkReply::errorOccurred, raw, [state, raw](QNetworkReply::NetworkError code) {
        const bool decoding =
            code == QNetworkReply::UnknownContentError || code == QNetworkReply::ProtocolFailure;
        if (decoding && state->statusAccepted && raw->hasRawHeader("Content-Encoding"))
            abortWith(state, raw, HttpErrorType::BadEncoding,
                      QStringLiteral("the compressed answer could not be decoded (a body that expands too "
                                     "far, or a corrupt one): ") +
                          raw->errorString());
    });
    if (options.cancelToken) {
        QObject::connect(
            options.cancelToken->state(), &detail::CancelState::cancelRequested, raw,
            [state, raw]() { abortWith(state, raw, HttpErrorType::Cancel, QStringLiteral("cancelled")); });
    }
    arm();
}

// A body of another length than the one declared: the network manager reads to the connection's
// end when it cannot parse the first Content-Length field itself ("5, 5"), which would give a
// body that is not the one the answer declared. Answers without a body are not judged.
// The network manager drops every field of a header block with one line it cannot read (no
// colon, a name that is not a token) and then reads the body to the connection's end: an accepted
// answer without a single field is such a block, whose body's end is guesswork.
std::optional<QString> lengthFault(const TransferState& state, const RequestOptions& options, int status,
                                   qint64 received, bool hasFields) {
    const bool bodiless =
        status < 200 || status == 204 || status == 304 || options.method.toUpper() == "HEAD";
    if (bodiless)
        return std::nullopt;
    if (!hasFields)
        return QStringLiteral("the answer's header block cannot be read");
    if (state.declared < 0 || received == state.declared)
        return std::nullopt;
    return QStringLiteral("the body has %1 bytes, the answer declared %2").arg(received).arg(state.declared);
}

} // namespace

QCoro::Task<HttpResponse> NetworkTransfer::run(RequestOptions options, std::optional<DownloadTarget> target) {
    QCoro::Task<HttpResponse> trip = runTrip(std::move(options), std::move(target), 0);
    co_return co_await std::move(trip);
}

namespace {

QCoro::Task<HttpResponse> runTrip(RequestOptions options, std::optional<DownloadTarget> target, int redirects,
                                  bool resent) {
    const QUrl url = options.uri();
    const QString what = describe(options);
    if (options.cancelToken && options.cancelToken->isCancelled())
        throw HttpException(HttpErrorType::Cancel, what + QStringLiteral(": cancelled before start"),
                            options);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        throw HttpException(HttpErrorType::ConnectionError, what + QStringLiteral(": not an http(s) address"),
                            options);
    for (const auto& [name, value] : options.headers.fields()) {
        // A line break would end the field early and let the rest pass as fields of its own.
        static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{0}]"));
        if (name.contains(breaks) || value.contains(breaks) || name.isEmpty())
            throw HttpException(HttpErrorType::Unknown,
                                what + QStringLiteral(": the header field \"%1\" holds a line break")
                                           .arg(name.left(64).simplified()),
                                options);
    }

    auto state = std::make_shared<TransferState>();
    if (target) {
        state->file = std::make_unique<DownloadFile>(target->filePath, target->inPlace);
        if (!state->file->open())
            throw HttpException(
                HttpErrorType::FileError,
                what + QStringLiteral(": cannot write the file: ") + state->file->errorString(), options);
    }
    const DiscardUnlessCommitted discardOnFailure{state};
    state->ceiling = options.maxBytes.value_or(0) > 0 ? *options.maxBytes
                     : target                         ? 0
                                                      : BaseOptions::kMemoryBodyLimit;

    QNetworkRequest request(url);
    for (const auto& [name, value] : options.headers.fields()) {
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) != 0)
            request.setRawHeader(name.toLatin1(), value.toUtf8());
    }
    const QByteArray data = options.body.encoded();
    if (!options.body.isEmpty()) {
        QString contentType = options.contentType.value_or(QString());
        if (contentType.isEmpty())
            contentType = options.body.defaultContentType();
        if (!contentType.isEmpty())
            request.setRawHeader("Content-Type", contentType.toUtf8());
    }
    const bool keepAlive =
        options.persistentConnection.value_or(true) && HttpClient::globalPersistentConnections();
    if (!keepAlive) {
        request.setRawHeader("Connection", "close");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    TlsSessionCache::prepare(request);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Redirects are followed here, not by Qt, which would hand the credentials to any origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QElapsedTimer elapsed;
    elapsed.start();
    // A request that keeps no connection alive has a manager to itself, whose connection closes
    // once the answer is in (the lease ends with this trip); the others share the thread's one
    // manager and its kept-alive connections.
    std::optional<ConnectionPool::Lease> lease;
    // The wait for a turn is part of connecting: it counts in the connect time-out, and has a
    // limit of its own without one.
    RequestOptions limits = options;
    if (!keepAlive) {
        const auto connectLimit = options.connectTimeout.value_or(std::chrono::milliseconds{0});
        const auto turnLimit = connectLimit.count() > 0 ? connectLimit : ConnectionPool::kTurnLimit;
        QCoro::Task<std::optional<ConnectionPool::Lease>> turn =
            ConnectionPool::acquire(url, options.cancelToken, turnLimit);
        lease = co_await std::move(turn);
        if (options.cancelToken && options.cancelToken->isCancelled())
            throw HttpException(HttpErrorType::Cancel, what + QStringLiteral(": cancelled before start"),
                                options);
        if (!lease) {
            qCWarning(lcHttp).noquote()
                << what << "failed:" << httpErrorTypeName(HttpErrorType::ConnectTimeout) << '('
                << elapsed.elapsed() << "ms)";
            throw HttpException(
                HttpErrorType::ConnectTimeout,
                what + QStringLiteral(": no turn to connect to the host in %1 ms").arg(turnLimit.count()),
                options);
        }
        if (connectLimit.count() > 0)
            limits.connectTimeout = std::max(std::chrono::milliseconds{1},
                                             connectLimit - std::chrono::milliseconds{elapsed.elapsed()});
    }
    QNetworkAccessManager& manager = lease ? lease->manager() : HttpClient::networkManager();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sendRequest(options, request, data, manager));
    QNetworkReply* raw = reply.get();
    // The body is held back by the socket once this much waits unread, so a fast server cannot
    // fill memory before the disk or the ceiling check catches up.
    raw->setReadBufferSize(1 << 20);

    const std::unique_ptr<detail::TransferEnd, LaterDeleter> end(new detail::TransferEnd);
    state->end = end.get();
    QObject::connect(raw, &QNetworkReply::finished, end.get(), &detail::TransferEnd::ended);
    new LateCallFilter(state, raw);
    watchReply(raw, state, limits, target);

    if (!raw->isFinished()) {
        auto ended = qCoro(state->end.data(), &detail::TransferEnd::ended);
        co_await std::move(ended);
    }
    if (state->timer)
        state->timer->stop();
    TlsSessionCache::keep(url, *raw);
    if (lease && url.scheme() == QLatin1String("http") && raw->isFinished() &&
        raw->rawHeader("Connection").toLower().split(',').contains("close"))
        lease->markClosedByServer();

    if (state->abortedAs) {
        qCWarning(lcHttp).noquote() << what << "failed:" << httpErrorTypeName(*state->abortedAs) << '('
                                    << elapsed.elapsed() << "ms)";
        throw HttpException(*state->abortedAs, what + QStringLiteral(": ") + state->abortDetail, options);
    }

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply left at its header may have an error of its own by now: what came was all it needed.
    const QNetworkReply::NetworkError error =
        state->stoppedAtHeader && status.isValid() ? QNetworkReply::NoError : raw->error();
    // A connection that closes before a single byte of the answer: the request may never have
    // left (a kept connection the server had given up, or one the network manager had wound down
    // after an aborted transfer). A request without side effects is sent once more, on a fresh
    // connection, so that it is a real request.
    const QByteArray verb = options.method.toUpper();
    if (error == QNetworkReply::RemoteHostClosedError && !status.isValid() && state->headerBytes == 0 &&
        state->readBytes == 0 && !resent && (verb == "GET" || verb == "HEAD")) {
        qCInfo(lcHttp).noquote() << what << "closed before any answer, sent again";
        // The resend waits for a turn of its own: holding this one meanwhile, requests that all
        // resend at once would each wait for another's turn for ever.
        reply.reset();
        lease.reset();
        // The next trip writes the file anew (in place, at the very same path).
        if (state->file)
            state->file->discard();
        RequestOptions fresh = options;
        fresh.persistentConnection = false;
        QCoro::Task<HttpResponse> again = runTrip(std::move(fresh), std::move(target), redirects, true);
        co_return co_await std::move(again);
    }
    if (isTransportError(error) || !status.isValid()) {
        const HttpErrorType type =
            error == QNetworkReply::NoError ? HttpErrorType::ConnectionError : typeOfNetworkError(error);
        qCWarning(lcHttp).noquote() << what << "failed:" << httpErrorTypeName(type) << '('
                                    << elapsed.elapsed() << "ms)";
        throw HttpException(type,
                            what + QStringLiteral(": ") +
                                raw->errorString().replace(url.toString(), options.loggableUrl()),
                            options);
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    response.statusMessage = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    for (const auto& [name, value] : raw->rawHeaderPairs())
        response.headers.set(QString::fromLatin1(name), QString::fromUtf8(value));
    response.url = raw->url();
    if (const QString location = response.headers.value(QStringLiteral("Location"));
        isRedirect(response.statusCode) && !location.isEmpty()) {
        qCInfo(lcHttp).noquote() << what << "->" << response.statusCode << '(' << elapsed.elapsed() << "ms)";
        RequestOptions next = redirected(options, url, location, response.statusCode, redirects);
        reply.reset();
        lease.reset();
        if (state->file)
            state->file->discard();
        QCoro::Task<HttpResponse> again = runTrip(std::move(next), std::move(target), redirects + 1);
        co_return co_await std::move(again);
    }
    const bool accepted = options.validateStatus(response.statusCode);
    if (state->file)
        response.body =
            accepted ? QByteArray()
                     : state->errorBody + raw->readAll().left(kErrorBodyLimit - state->errorBody.size());
    else if (!state->stoppedAtHeader)
        response.body = state->memoryBody + raw->readAll();
    response.request = options;
    qCInfo(lcHttp).noquote() << what << "->" << response.statusCode << '(' << elapsed.elapsed() << "ms)";

    if (accepted && !state->file && !state->stoppedAtHeader) {
        if (const std::optional<QString> fault = lengthFault(
                *state, options, response.statusCode, response.body.size(), !raw->rawHeaderPairs().isEmpty()))
            throw HttpException(HttpErrorType::ConnectionError, what + QStringLiteral(": ") + *fault, options,
                                response);
    }
    if (!accepted)
        throw HttpException(HttpErrorType::BadResponse,
                            what + QStringLiteral(": status %1").arg(response.statusCode), options, response);
    // A download is there for its content; an answer that says it has none is not one.
    if (state->file && response.statusCode == 204)
        throw HttpException(HttpErrorType::BadResponse, what + QStringLiteral(": status 204, no content"),
                            options, response);
    if (state->file) {
        const QByteArray rest = raw->readAll();
        if (!state->file->write(rest))
            throw HttpException(HttpErrorType::FileError,
                                what + QStringLiteral(": cannot write the file: ") +
                                    state->file->errorString(),
                                options, response);
        if (const std::optional<QString> fault = lengthFault(
                *state, options, response.statusCode, state->file->size(), !raw->rawHeaderPairs().isEmpty()))
            throw HttpException(HttpErrorType::ConnectionError, what + QStringLiteral(": ") + *fault, options,
                                response);
        if (!state->file->commit())
            throw HttpException(HttpErrorType::FileError,
                                what + QStringLiteral(": cannot write the file: ") +
                                    state->file->errorString(),
                                options, response);
        response.fileSize = state->file->size();
        response.fileHead = state->file->head();
        response.fileTail = state->file->tail();
    }
    co_return response;
}

} // namespace

} // namespace lumaret
