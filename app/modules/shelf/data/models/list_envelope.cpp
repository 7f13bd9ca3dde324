/*
 * Reads a list response in one of two shapes: a bare array, or an object holding the list under
 * "items" or "data" plus an optional "total". A body of any other type is marked unreadable.
 */
#include "modules/shelf/data/models/list_envelope.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

namespace lumaret {

ListEnvelope ListEnvelope::from(const QJsonValue& body) {
    ListEnvelope envelope;
    // A bare array becomes the entries, and every other field keeps its default.
    if (body.isArray()) {
        envelope.entries = body.toArray();
        return envelope;
    }
    if (!body.isObject()) {
        envelope.readable = false;
        return envelope;
    }
    const QJsonObject object = body.toObject();
    const QJsonValue items = object.value(QStringLiteral("items"));
    const QJsonValue data = object.value(QStringLiteral("data"));
    // "items" wins unless it is missing or null, in which case "data" is used.
    const QJsonValue list = !items.isUndefined() && !items.isNull() ? items : data;
    if (!list.isUndefined() && !list.isNull()) {
        // A list that is present but is not an array marks the envelope unreadable and leaves
        // entries empty.
        envelope.readable = list.isArray();
        envelope.entries = list.toArray();
    }
    const QJsonValue totalValue = object.value(QStringLiteral("total"));
    if (totalValue.isUndefined() || totalValue.isNull())
        return envelope;
    const double total = totalValue.toDouble(0.5);
    envelope.totalIsInteger = totalValue.isDouble() && std::isfinite(total) && std::trunc(total) == total;
    // For example, 42 sets total to 42. A negative value or one above the int range is still
    // flagged as integral, but total keeps its default.
    if (envelope.totalIsInteger && total >= 0 && total <= std::numeric_limits<int>::max())
        envelope.total = static_cast<int>(total);
    return envelope;
}

} // namespace lumaret
