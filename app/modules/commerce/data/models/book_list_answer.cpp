/*
 * Picks the list of books out of an API answer's JSON body.
 */
#include "modules/commerce/data/models/book_list_answer.h"

#include <QJsonObject>

namespace lumaret {

QJsonArray BookListAnswer::books(const ApiAnswer& answer) {
    if (answer.status != 200)
        return {};
    const QJsonValue body = answer.json();
    if (body.isArray())
        return body.toArray();
    if (!body.isObject())
        return {};
    const QJsonObject object = body.toObject();
    // "items" is tried before "data": when both are non-null, "items" wins; a null or absent
    // "items" falls through to "data", and when neither is present the result is empty.
    for (const QString& key : {QStringLiteral("items"), QStringLiteral("data")}) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isArray())
            throw BookListError(QStringLiteral("the answer's %1 is not a list").arg(key).toStdString());
        return value.toArray();
    }
    return {};
}

} // namespace lumaret
