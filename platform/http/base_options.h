#pragma once

#include "platform/http/http_headers.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace lumaret {

// How a response body is meant to be read (HttpResponse::data()).
enum class ResponseType { Json, Plain, Bytes };

// Decides whether a status counts as success; others raise HttpException (BadResponse).
using StatusValidator = std::function<bool(int status)>;
bool defaultValidateStatus(int status); // 200..299

// The defaults of one client. A time-out of zero means "no limit".
//  - connectTimeout: from the start of a request until the connection is up and sending began.
//  - sendTimeout: the longest pause while the request body is being sent.
//  - receiveTimeout: the longest pause without a byte once the request is sent (an inactivity
//    time-out, so a stalled server fails while a slow but moving transfer goes on).
struct BaseOptions {
    // The ceiling of an answer read into memory whose request names none.
    static constexpr qint64 kMemoryBodyLimit = 64 * 1024 * 1024;

    QString baseUrl;                                // prefixed to relative paths; empty = paths are absolute
    QList<QPair<QString, QString>> queryParameters; // added before each request's own
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    HttpHeaders headers;
    QString contentType; // empty = the body's own default (JSON, form, bytes)
    ResponseType responseType = ResponseType::Json;
    StatusValidator validateStatus;   // empty = defaultValidateStatus
    bool persistentConnection = true; // false: "Connection: close" and no HTTP/2
    // The largest answer body accepted (0 = none for a download into a file; an answer read into
    // memory has the ceiling kMemoryBodyLimit then). A declared Content-Length over it fails
    // before a byte is kept; a body that grows past it fails when it does (TooLarge).
    qint64 maxBytes = 0;
    // A transfer that moves fewer than minimumRateBytes (sent and received, headers included) in
    // any whole window of minimumRateWindow fails as a time-out, however steadily it trickles.
    // A window of zero turns the check off.
    qint64 minimumRateBytes = 1024;
    std::chrono::milliseconds minimumRateWindow{60'000};
    QVariantMap extra; // free values for interceptors
};

} // namespace lumaret
