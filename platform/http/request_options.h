#pragma once

#include "platform/http/base_options.h"
#include "platform/http/cancel_token.h"
#include "platform/http/http_headers.h"
#include "platform/http/request_body.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lumaret {

// One request. Unset optional members take the client's BaseOptions; the client resolves them
// before the interceptors run, so interceptors and error handlers see every value filled in.
struct RequestOptions {
    QByteArray method = "GET";
    QString path;                                   // absolute URL, or relative to baseUrl
    QList<QPair<QString, QString>> queryParameters; // percent-encoded when sent ("+" stays "+")
    HttpHeaders headers;                            // over the client's headers
    RequestBody body;
    std::optional<QString> baseUrl;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<QString> contentType;
    std::optional<ResponseType> responseType;
    StatusValidator validateStatus; // empty = the client's
    std::optional<bool> persistentConnection;
    std::optional<qint64> maxBytes; // see BaseOptions
    std::optional<qint64> minimumRateBytes;
    std::optional<std::chrono::milliseconds> minimumRateWindow;
    std::optional<CancelToken> cancelToken;
    // The answer's status and header are all the caller wants: the transfer ends once they are
    // in, and the body is never read (the response's body is empty).
    bool headersOnly = false;
    QVariantMap extra; // over the client's extra values

    // The full address: base URL + path (unless the path is absolute) + encoded query.
    QUrl uri() const;
    // The address without query, fragment or user info: what logs may show.
    QString loggableUrl() const;
    // Fills every unset member from `base` and merges headers, query and extra values.
    RequestOptions resolved(const BaseOptions& base) const;
};

} // namespace lumaret
