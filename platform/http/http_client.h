#pragma once

#include "platform/http/base_options.h"
#include "platform/http/cancel_token.h"
#include "platform/http/http_exception.h"
#include "platform/http/http_response.h"
#include "platform/http/interceptor.h"
#include "platform/http/request_options.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace lumaret {

// Bytes received so far and the total (-1 while the server has not said).
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

// An HTTP client over the thread's one QNetworkAccessManager. A value-like object: a running
// request keeps its own copy of the options and interceptors, so the client may be destroyed
// while requests are in flight. Every request is logged as method, address without query, status
// and time — never headers, bodies or query strings. Failures throw HttpException.
class HttpClient {
public:
    explicit HttpClient(BaseOptions options = {});

    BaseOptions& options() { return _options; }
    const BaseOptions& options() const { return _options; }

    // Interceptors run in the order added; the client shares ownership.
    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return _interceptors; }

    QCoro::Task<HttpResponse> request(RequestOptions options) const;
    QCoro::Task<HttpResponse> get(const QString& path, RequestOptions options = {}) const;
    QCoro::Task<HttpResponse> post(const QString& path, RequestBody body = {},
                                   RequestOptions options = {}) const;
    QCoro::Task<HttpResponse> put(const QString& path, RequestBody body = {},
                                  RequestOptions options = {}) const;
    QCoro::Task<HttpResponse> del(const QString& path, RequestBody body = {},
                                  RequestOptions options = {}) const;
    QCoro::Task<HttpResponse> head(const QString& path, RequestOptions options = {}) const;

    // GETs `url` (absolute or relative to the base URL) and streams the body into `filePath` as it
    // arrives (never held whole in memory). The file appears only when the whole body arrived with
    // an accepted status; on any failure nothing is left at `filePath` (an earlier file there is
    // kept). Parent folders are not created. Progress is reported on the UI thread.
    QCoro::Task<HttpResponse> download(const QString& url, const QString& filePath,
                                       DownloadProgress progress = {}, RequestOptions options = {}) const;
    // As download(), for a `filePath` that names no file yet, in a folder where nothing else
    // writes or reads it until this ends: the body is written there as it comes, and a failure
    // removes it.
    QCoro::Task<HttpResponse> downloadToNewFile(const QString& url, const QString& filePath,
                                                DownloadProgress progress = {},
                                                RequestOptions options = {}) const;

    // The calling thread's network manager (created on first use, deleted with the thread or
    // the application). Other platform code that needs raw Qt networking shares it.
    static QNetworkAccessManager& networkManager();

    // Process-wide: when false, every request of every client goes out with "Connection: close"
    // and without HTTP/2, whatever its options say.
    static void setGlobalPersistentConnections(bool allowed);
    static bool globalPersistentConnections();

private:
    BaseOptions _options;
    std::vector<std::shared_ptr<Interceptor>> _interceptors;
};

} // namespace lumaret
