#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace lumaret {

// One row of the wishlist table, its members mapped one to one to the columns.
struct InterestedBook {
    std::optional<qint64> id; // given by SQLite; nullopt until stored
    QString deviceId;
    QString userId;
    QString username;
    QString bookId;
    QString bookName;
    QString createDate; // local time, "yyyy-MM-dd HH:mm:ss"

    // A row as the database reads it: a NULL or missing text column is empty, a NULL id nullopt.
    static InterestedBook fromMap(const QVariantMap& row);
    // All seven columns; "id" is NULL for a new row, so SQLite assigns it.
    QVariantMap toMap() const;

    friend bool operator==(const InterestedBook&, const InterestedBook&) = default;
};

} // namespace lumaret
