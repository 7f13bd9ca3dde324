/*
 * Reads a response body as JSON (object, array or scalar) and returns the body in the form its
 * request's response type asks for.
 */
#include "platform/http/http_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumaret {

QJsonValue jsonValueOfBody(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    // A bare scalar is read as the only element of an array.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
    // Wrapping "12" gives "[12]", an array of one element. A body "1,2" gives two elements and is
    // refused, and an empty body gives "[]" and is refused too.
    if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue HttpResponse::json() const {
    return jsonValueOfBody(body);
}

QVariant HttpResponse::data() const {
    // A request with no response type set is read as Json.
    switch (request.responseType.value_or(ResponseType::Json)) {
    case ResponseType::Json: {
        const QJsonValue value = json();
        return value.isUndefined() ? QVariant(text()) : QVariant::fromValue(value);
    }
    case ResponseType::Plain:
        return text();
    case ResponseType::Bytes:
        return body;
    }
    return {};
}

} // namespace lumaret
