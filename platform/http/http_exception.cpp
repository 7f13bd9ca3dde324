/*
 * Names each error type for messages and builds the exception's what() text as that name, a colon
 * and the message. For example, a Cancel error with the message "by user" reads "cancelled: by
 * user".
 */
#include "platform/http/http_exception.h"

namespace lumaret {

QString httpErrorTypeName(HttpErrorType type) {
    switch (type) {
    case HttpErrorType::ConnectTimeout:
        return QStringLiteral("connect time-out");
    case HttpErrorType::SendTimeout:
        return QStringLiteral("send time-out");
    case HttpErrorType::ReceiveTimeout:
        return QStringLiteral("receive time-out");
    case HttpErrorType::BadResponse:
        return QStringLiteral("bad response");
    case HttpErrorType::Cancel:
        return QStringLiteral("cancelled");
    case HttpErrorType::BadCertificate:
        return QStringLiteral("bad certificate");
    case HttpErrorType::ConnectionError:
        return QStringLiteral("connection error");
    case HttpErrorType::TooLarge:
        return QStringLiteral("too large");
    case HttpErrorType::FileError:
        return QStringLiteral("file error");
    case HttpErrorType::BadEncoding:
        return QStringLiteral("undecodable answer");
    case HttpErrorType::Unknown:
        return QStringLiteral("error");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer, which
    // gets an empty name.
    return {};
}

// The what() text is built once and kept as a std::string, so the pointer what() returns stays
// valid for as long as the exception lives.
HttpException::HttpException(HttpErrorType type, QString message, RequestOptions request,
                             std::optional<HttpResponse> response)
    : _type(type), _message(std::move(message)), _request(std::move(request)), _response(std::move(response)),
      _what((httpErrorTypeName(_type) + QStringLiteral(": ") + _message).toStdString()) {}

} // namespace lumaret
