/*
 * Runs each request through the client's interceptors and the network transfer as one coroutine
 * chain. Every entry point copies the base options and the interceptor list into a shared
 * ClientState, so a running chain keeps them while the client itself may go away. runChain
 * resolves the options against the base and lets the request hooks answer, fail or repeat the
 * request. Only when no hook settled it does the request go through NetworkTransfer. A response
 * then passes the response hooks, and an error passes the error hooks. A Repeat at any stage
 * restarts the whole chain through repeatChain with a higher count, so a loop ends in an error.
 */
#include "platform/http/http_client.h"

#include "platform/http/network_transfer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace lumaret {

namespace {

// Atomic because the static setter and getter may be called from any thread; starts true, so
// connections are kept alive until someone turns them off.
std::atomic<bool> g_persistentConnections{true};

// A request repeated more often than this by interceptors is taken for a loop.
constexpr int kMaxRepeats = 8;

// The snapshot a running chain owns. The interceptor vector is copied, but its shared pointers
// share the interceptor objects with the client.
struct ClientState {
    BaseOptions base;
    std::vector<std::shared_ptr<Interceptor>> interceptors;
};

// Turns a hook that throws into a Reject action, so a failing interceptor reaches the error hooks
// like any other error instead of escaping the chain. An exception other than HttpException
// becomes an Unknown error carrying its what() text and the resolved options.
QCoro::Task<InterceptorAction> guarded(QCoro::Task<InterceptorAction> task, RequestOptions options) {
    try {
        co_return co_await std::move(task);
    } catch (const HttpException& error) {
        co_return InterceptorAction::reject(error);
    } catch (const std::exception& error) {
        co_return InterceptorAction::reject(
            HttpException(HttpErrorType::Unknown, QString::fromUtf8(error.what()), options));
    }
}

// Declared ahead because runChain and repeatChain call each other.
QCoro::Task<HttpResponse> repeatChain(std::shared_ptr<const ClientState> state, RequestOptions options,
                                      std::optional<DownloadTarget> target, int repeats);

QCoro::Task<HttpResponse> runChain(std::shared_ptr<const ClientState> state, RequestOptions given,
                                   std::optional<DownloadTarget> target, int repeats) {
    // A chain that starts at 0 may be repeated eight times: the ninth Repeat arrives with repeats
    // 9 and throws here. This error goes straight to the caller without passing the error hooks.
    if (repeats > kMaxRepeats)
        throw HttpException(HttpErrorType::Unknown, QStringLiteral("request repeated too often"), given);
    // Every hook and the transfer see the options merged with the client's base; the loop check
    // above reports the options as given.
    RequestOptions options = given.resolved(state->base);
    std::optional<HttpResponse> response;
    std::optional<HttpException> error;
    std::optional<RequestOptions> repeat;

    // Request hooks run in order until one returns anything but Next; that Resolve, Reject or
    // Repeat decides, and the later hooks are skipped.
    for (const auto& interceptor : state->interceptors) {
        QCoro::Task<InterceptorAction> hook = guarded(interceptor->onRequest(options), options);
        const InterceptorAction action = co_await std::move(hook);
        if (action.kind() == InterceptorAction::Kind::Resolve)
            response = action.response();
        else if (action.kind() == InterceptorAction::Kind::Reject)
            error = action.error();
        else if (action.kind() == InterceptorAction::Kind::Repeat)
            repeat = action.options();
        if (action.kind() != InterceptorAction::Kind::Next)
            break;
    }
    // A repeat restarts the chain from the request hooks with the options the hook returned, which
    // are resolved against the base again.
    if (repeat) {
        QCoro::Task<HttpResponse> again = repeatChain(state, *repeat, target, repeats + 1);
        co_return co_await std::move(again);
    }

    // The transfer runs only when no request hook answered or failed the request. Only
    // HttpException is caught here, so it can reach the error hooks; any other exception leaves
    // the chain.
    if (!response && !error) {
        try {
            QCoro::Task<HttpResponse> transfer = NetworkTransfer::run(options, target);
            response = co_await std::move(transfer);
        } catch (const HttpException& failure) {
            error = failure;
        }
    }

    // Also runs for a response a request hook resolved. A Resolve replaces the answer and the next
    // hook sees the replacement; a Reject turns it into an error for the error hooks; a Repeat
    // restarts the chain.
    if (response) {
        for (const auto& interceptor : state->interceptors) {
            QCoro::Task<InterceptorAction> hook = guarded(interceptor->onResponse(*response), options);
            const InterceptorAction action = co_await std::move(hook);
            if (action.kind() == InterceptorAction::Kind::Resolve) {
                response = action.response();
            } else if (action.kind() == InterceptorAction::Kind::Reject) {
                error = action.error();
                response.reset();
                break;
            } else if (action.kind() == InterceptorAction::Kind::Repeat) {
                repeat = action.options();
                break;
            }
        }
    }
    if (repeat) {
        QCoro::Task<HttpResponse> again = repeatChain(state, *repeat, target, repeats + 1);
        co_return co_await std::move(again);
    }

    // A Resolve recovers with its response and stops. A Reject replaces the error the next hook
    // sees and goes on, so the last Reject wins. A Repeat stops and restarts the chain.
    if (error) {
        for (const auto& interceptor : state->interceptors) {
            QCoro::Task<InterceptorAction> hook = guarded(interceptor->onError(*error), options);
            const InterceptorAction action = co_await std::move(hook);
            if (action.kind() == InterceptorAction::Kind::Resolve) {
                response = action.response();
                error.reset();
                break;
            }
            if (action.kind() == InterceptorAction::Kind::Reject)
                error = action.error();
            else if (action.kind() == InterceptorAction::Kind::Repeat) {
                repeat = action.options();
                break;
            }
        }
    }
    if (repeat) {
        QCoro::Task<HttpResponse> again = repeatChain(state, *repeat, target, repeats + 1);
        co_return co_await std::move(again);
    }
    // Without an error a response is always set here: every branch that clears one of the two sets
    // the other.
    if (error)
        throw *error;
    co_return *response;
}

// An empty body leaves any body already in the options untouched, so get() and head() keep a body
// the caller put into the options.
RequestOptions withMethod(RequestOptions options, const char* method, const QString& path,
                          RequestBody body = {}) {
    options.method = method;
    options.path = path;
    if (!body.isEmpty())
        options.body = std::move(body);
    return options;
}

// Each repeat is a nested chain, and its result or exception is passed back to the chain that
// asked for it.
QCoro::Task<HttpResponse> repeatChain(std::shared_ptr<const ClientState> state, RequestOptions options,
                                      std::optional<DownloadTarget> target, int repeats) {
    QCoro::Task<HttpResponse> again =
        runChain(std::move(state), std::move(options), std::move(target), repeats);
    co_return co_await std::move(again);
}

} // namespace

HttpClient::HttpClient(BaseOptions options) : _options(std::move(options)) {}

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor) {
    if (interceptor)
        _interceptors.push_back(std::move(interceptor));
}

// The snapshot is taken at the call, so interceptors added later do not join a request already
// started.
QCoro::Task<HttpResponse> HttpClient::request(RequestOptions options) const {
    auto state = std::make_shared<const ClientState>(ClientState{_options, _interceptors});
    return runChain(std::move(state), std::move(options), std::nullopt, 0);
}

QCoro::Task<HttpResponse> HttpClient::get(const QString& path, RequestOptions options) const {
    return request(withMethod(std::move(options), "GET", path));
}

QCoro::Task<HttpResponse> HttpClient::post(const QString& path, RequestBody body,
                                           RequestOptions options) const {
    return request(withMethod(std::move(options), "POST", path, std::move(body)));
}

QCoro::Task<HttpResponse> HttpClient::put(const QString& path, RequestBody body,
                                          RequestOptions options) const {
    return request(withMethod(std::move(options), "PUT", path, std::move(body)));
}

QCoro::Task<HttpResponse> HttpClient::del(const QString& path, RequestBody body,
                                          RequestOptions options) const {
    return request(withMethod(std::move(options), "DELETE", path, std::move(body)));
}

QCoro::Task<HttpResponse> HttpClient::head(const QString& path, RequestOptions options) const {
    return request(withMethod(std::move(options), "HEAD", path));
}

// The DownloadTarget is carried unchanged through every repeat of the chain.
QCoro::Task<HttpResponse> HttpClient::download(const QString& url, const QString& filePath,
                                               DownloadProgress progress, RequestOptions options) const {
    auto state = std::make_shared<const ClientState>(ClientState{_options, _interceptors});
    return runChain(std::move(state), withMethod(std::move(options), "GET", url),
                    DownloadTarget{filePath, std::move(progress)}, 0);
}

// Differs from download() only by the third DownloadTarget field, set to true.
QCoro::Task<HttpResponse> HttpClient::downloadToNewFile(const QString& url, const QString& filePath,
                                                        DownloadProgress progress,
                                                        RequestOptions options) const {
    auto state = std::make_shared<const ClientState>(ClientState{_options, _interceptors});
    return runChain(std::move(state), withMethod(std::move(options), "GET", url),
                    DownloadTarget{filePath, std::move(progress), true}, 0);
}

// The thread_local QPointer notices a manager deleted elsewhere, and a new one is made on the next
// call.
QNetworkAccessManager& HttpClient::networkManager() {
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        // Follows redirects, except one from https to http.
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        QCoreApplication* app = QCoreApplication::instance();
        // On the application's thread the application owns the manager; on any other thread,
        // deleteLater is queued when that thread finishes.
        if (app && QThread::currentThread() == app->thread())
            manager->setParent(app);
        else
            QObject::connect(QThread::currentThread(), &QThread::finished, manager.data(),
                             &QObject::deleteLater);
    }
    return *manager;
}

void HttpClient::setGlobalPersistentConnections(bool allowed) {
    g_persistentConnections = allowed;
}

bool HttpClient::globalPersistentConnections() {
    return g_persistentConnections;
}

} // namespace lumaret
