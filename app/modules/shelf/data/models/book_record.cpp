/*
 * Reads members out of the stored JSON map. price falls back to 0, authorName reads a nested
 * object, and textOf turns any JSON value into the text the code compares and stores.
 */
#include "modules/shelf/data/models/book_record.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace lumaret {

double BookRecord::price() const {
    const QJsonValue value = _json.value(QStringLiteral("f21"));
    // A numeric string such as "12.5" is parsed to 12.5. An unparsable string, or any other type,
    // gives 0.
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().toDouble(&ok);
        return ok ? parsed : 0.0;
    }
    return 0.0;
}

QString BookRecord::authorName() const {
    // When "q58t040" is missing or not an object, toObject gives an empty map, so the result is
    // empty text.
    return textOf(_json.value(QStringLiteral("q58t040")).toObject().value(QStringLiteral("f04")));
}

QString BookRecord::textOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // 2^53: beyond it a double no longer holds every integer, and the digits would lie.
        constexpr double exactLimit = 9007199254740992.0;
        // Example: 123.0 becomes "123". 1.5 fails the trunc test and goes below, becoming "1.5" at
        // up to 17 significant digits.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= exactLimit)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', std::numeric_limits<double>::max_digits10);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        // Maps and lists come out as compact JSON.
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

} // namespace lumaret
