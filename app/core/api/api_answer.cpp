#include "core/api/api_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumaret {

QJsonValue ApiAnswer::json() const {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    // A bare scalar ("text", 12, true, null) is JSON too.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace lumaret
