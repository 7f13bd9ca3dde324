#include "platform/http/http_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumaret {

QJsonValue HttpResponse::json() const {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    // A bare scalar ("text", 12, true, null) is JSON too; read it as the only element of an array.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QJsonValue(QJsonValue::Undefined);
}

QVariant HttpResponse::data() const {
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
