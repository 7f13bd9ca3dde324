/*
 * Reads a shelf entry's nested book record and shelf flags from its JSON map, afresh on every
 * call.
 */
#include "modules/shelf/data/models/shelf_item.h"

namespace lumaret {

std::optional<BookRecord> ShelfItem::book() const {
    const QJsonValue nested = _json.value(QStringLiteral("q58t050"));
    if (!nested.isObject())
        return std::nullopt;
    return BookRecord(nested.toObject());
}

QString ShelfItem::bookCode() const {
    const auto record = book();
    return record ? record->code() : QString();
}

bool ShelfItem::isInShelf() const {
    // A flag that is missing, or that is not a JSON boolean, reads as false.
    return _json.value(QStringLiteral("is_in_shelf")).toBool() ||
           _json.value(QStringLiteral("is_shelved")).toBool();
}

} // namespace lumaret
