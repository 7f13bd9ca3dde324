#pragma once

#include "platform/http/http_response.h"
#include "platform/http/request_options.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace lumaret {

enum class HttpErrorType {
    ConnectTimeout,  // no connection within the connect time-out
    SendTimeout,     // the body stopped going out for the send time-out
    ReceiveTimeout,  // no byte of the answer for the receive time-out
    BadResponse,     // an answer whose status the validator refused (response() holds it)
    Cancel,          // cancelled through a CancelToken
    BadCertificate,  // the peer's certificate did not validate
    ConnectionError, // refused, unknown host, reset, truncated body, conflicting lengths...
    TooLarge,        // the answer's body is over the request's maxBytes
    FileError,       // a download's file could not be written (a full disk, no permission...)
    BadEncoding,     // the answer's content coding could not be undone (corrupt, or expands too far)
    Unknown,         // anything else (an interceptor's error, a request that cannot be sent)
};

QString httpErrorTypeName(HttpErrorType type);

// The one error type of HttpClient. Messages never hold headers, bodies or query strings.
class HttpException : public std::exception {
public:
    HttpException(HttpErrorType type, QString message, RequestOptions request,
                  std::optional<HttpResponse> response = std::nullopt);

    HttpErrorType type() const { return _type; }
    const QString& message() const { return _message; }
    const RequestOptions& request() const { return _request; }
    RequestOptions& request() { return _request; }
    const std::optional<HttpResponse>& response() const { return _response; }
    // The answer's status, or 0 when there was no answer.
    int statusCode() const { return _response ? _response->statusCode : 0; }

    const char* what() const noexcept override { return _what.c_str(); }

private:
    HttpErrorType _type;
    QString _message;
    RequestOptions _request;
    std::optional<HttpResponse> _response;
    std::string _what;
};

} // namespace lumaret
