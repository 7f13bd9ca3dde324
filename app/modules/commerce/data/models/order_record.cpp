/*
 * Reads order fields from an order item's JSON object, where an absent or null key gives an empty
 * or default result, and picks the matching item from an order's item list.
 */
#include "modules/commerce/data/models/order_record.h"

#include "core/utils/strict_number.h"
#include "modules/shelf/data/models/book_record.h"

#include <QJsonArray>

#include <limits>

namespace lumaret {

namespace {

int integerOf(const QJsonValue& value, const char* key) {
    // Capping at the largest int keeps the cast below lossless; any value the strict reader
    // rejects throws instead of becoming a number.
    const std::optional<qint64> number = StrictNumber::wholeNumber(value, std::numeric_limits<int>::max());
    if (!number)
        throw OrderRecordError(std::string("the order's ") + key + " is not a whole number of zero or more");
    return static_cast<int>(*number);
}

bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

} // namespace

std::optional<int> OrderRecord::id() const {
    const QJsonValue value = _json.value(QStringLiteral("f01"));
    if (isAbsent(value))
        return std::nullopt;
    return integerOf(value, "f01");
}

std::optional<QString> OrderRecord::code() const {
    const QJsonValue value = _json.value(QStringLiteral("f02"));
    if (isAbsent(value))
        return std::nullopt;
    return BookRecord::textOf(value);
}

int OrderRecord::paymentStatus() const {
    const QJsonValue value = _json.value(QStringLiteral("f23"));
    // An absent or null payment status counts as 0, while a present value must still be a valid
    // whole number.
    return isAbsent(value) ? 0 : integerOf(value, "f23");
}

std::optional<OrderRecord> OrderRecord::firstFor(const QJsonValue& items, const QString& code) {
    if (isAbsent(items))
        return std::nullopt;
    if (!items.isArray())
        throw OrderRecordError("the order's items are not a list");
    for (const QJsonValue& item : items.toArray()) {
        if (!item.isObject())
            throw OrderRecordError("an order item is not an object");
        OrderRecord record(item.toObject());
        const std::optional<QString> itemCode = record.code();
        // The first item with no code, or whose code equals the one asked for, is returned; for
        // code "B", the list [{"f02":"A"},{"f02":"B"}] gives the second item.
        if (!itemCode || *itemCode == code)
            return record;
    }
    return std::nullopt;
}

} // namespace lumaret
