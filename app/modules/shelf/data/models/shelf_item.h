#pragma once

#include "modules/shelf/data/models/book_record.h"

#include <QJsonObject>

#include <optional>

namespace lumaret {

// One entry of the user's shelf list or e-book list: a JSON map holding the nested book record
// ("q58t050") and the shelf flags. Item-level "f04", "q58t030" and "q58t055" are read first where
// present by the digital-book rules.
class ShelfItem {
public:
    ShelfItem() = default;
    explicit ShelfItem(QJsonObject json) : _json(std::move(json)) {}

    const QJsonObject& json() const { return _json; }

    // The nested book record; absent when "q58t050" is missing or not a map. An item without one
    // has no book code and does not open.
    std::optional<BookRecord> book() const;
    // The nested record's code, empty without a record.
    QString bookCode() const;
    // "is_in_shelf" or its second name "is_shelved".
    bool isInShelf() const;

    friend bool operator==(const ShelfItem& a, const ShelfItem& b) { return a._json == b._json; }

private:
    QJsonObject _json;
};

} // namespace lumaret
