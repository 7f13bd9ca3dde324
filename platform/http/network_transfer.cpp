#include "platform/http/network_transfer.h"

#include "platform/http/socket_download.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

Q_LOGGING_CATEGORY(lcHttp, "lumaret.http")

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
    std::unique_ptr<QSaveFile> file;
    bool statusAccepted = false;
    QPointer<QTimer> timer;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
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
                           const QByteArray& data) {
    QNetworkAccessManager& manager = HttpClient::networkManager();
    const QByteArray method = options.method.toUpper();
    if (method == "GET" && data.isEmpty())
        return manager.get(request);
    if (method == "HEAD")
        return manager.head(request);
    return manager.sendCustomRequest(request, method, data);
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
    auto arm = [timer, state, options]() {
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
    QObject::connect(timer, &QTimer::timeout, raw, [state, raw, options]() {
        state->abortedAs = timeoutOf(state->phase);
        state->abortDetail = QStringLiteral("nothing for %1 ms").arg(limitOf(state->phase, options).count());
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [enter](qint64 sent, qint64) {
        if (sent > 0)
            enter(Phase::Sending);
    });
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [enter]() { enter(Phase::Receiving); });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [enter, state, raw, options]() {
        enter(Phase::Receiving);
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        state->statusAccepted = status.isValid() && options.validateStatus(status.toInt());
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [enter, state, raw, options]() {
        enter(Phase::Receiving);
        if (!state->file)
            return;
        const QByteArray chunk = raw->readAll();
        if (!state->statusAccepted) {
            state->errorBody += chunk.left(kErrorBodyLimit - state->errorBody.size());
            return;
        }
        if (state->file->write(chunk) != chunk.size()) {
            state->abortedAs = HttpErrorType::Unknown;
            state->abortDetail = QStringLiteral("cannot write the file: ") + state->file->errorString();
            raw->abort();
        }
    });
    if (target && target->progress) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [state, progress = target->progress](qint64 received, qint64 total) {
                             if (state->statusAccepted)
                                 progress(received, total);
                         });
    }
    if (options.cancelToken) {
        QObject::connect(options.cancelToken->state(), &detail::CancelState::cancelRequested, raw,
                         [state, raw]() {
                             if (state->abortedAs)
                                 return;
                             state->abortedAs = HttpErrorType::Cancel;
                             state->abortDetail = QStringLiteral("cancelled");
                             raw->abort();
                         });
    }
    arm();
}

} // namespace

QCoro::Task<HttpResponse> NetworkTransfer::run(RequestOptions options, std::optional<DownloadTarget> target) {
    const QUrl url = options.uri();
    const QString what = describe(options);
    if (options.cancelToken && options.cancelToken->isCancelled())
        throw HttpException(HttpErrorType::Cancel, what + QStringLiteral(": cancelled before start"),
                            options);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        throw HttpException(HttpErrorType::ConnectionError, what + QStringLiteral(": not an http(s) address"),
                            options);

    if (target && SocketDownload::handles(options)) {
        QCoro::Task<HttpResponse> direct = SocketDownload::run(options, *target);
        HttpResponse response = co_await std::move(direct);
        co_return response;
    }

    auto state = std::make_shared<TransferState>();
    if (target) {
        state->file = std::make_unique<QSaveFile>(target->filePath);
        if (!state->file->open(QIODevice::WriteOnly))
            throw HttpException(
                HttpErrorType::Unknown,
                what + QStringLiteral(": cannot write the file: ") + state->file->errorString(), options);
    }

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
    if (!options.persistentConnection.value_or(true) || !HttpClient::globalPersistentConnections()) {
        request.setRawHeader("Connection", "close");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sendRequest(options, request, data));
    QNetworkReply* raw = reply.get();

    watchReply(raw, state, options, target);

    if (!raw->isFinished()) {
        // Made apart from the co_await: GCC 12 destroys temporaries of a co_await expression twice.
        auto watcher = qCoro(raw);
        QCoro::Task<bool> finished = watcher.waitForFinished(std::chrono::milliseconds{-1});
        co_await std::move(finished);
    }
    if (state->timer)
        state->timer->stop();

    if (state->abortedAs) {
        qCWarning(lcHttp).noquote() << what << "failed:" << httpErrorTypeName(*state->abortedAs) << '('
                                    << elapsed.elapsed() << "ms)";
        throw HttpException(*state->abortedAs, what + QStringLiteral(": ") + state->abortDetail, options);
    }

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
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
    const bool accepted = options.validateStatus(response.statusCode);
    if (state->file)
        response.body =
            accepted ? QByteArray()
                     : state->errorBody + raw->readAll().left(kErrorBodyLimit - state->errorBody.size());
    else
        response.body = raw->readAll();
    response.request = options;
    qCInfo(lcHttp).noquote() << what << "->" << response.statusCode << '(' << elapsed.elapsed() << "ms)";

    if (!accepted)
        throw HttpException(HttpErrorType::BadResponse,
                            what + QStringLiteral(": status %1").arg(response.statusCode), options, response);
    if (state->file) {
        const QByteArray rest = raw->readAll();
        if ((!rest.isEmpty() && state->file->write(rest) != rest.size()) || !state->file->commit())
            throw HttpException(HttpErrorType::Unknown,
                                what + QStringLiteral(": cannot write the file: ") +
                                    state->file->errorString(),
                                options, response);
    }
    co_return response;
}

} // namespace lumaret
