/*
 * Converts between a wishlist row, as a map of column name to value, and the struct. Both
 * directions use the same seven column names, and a NULL id maps to nullopt and back.
 */
#include "modules/wishlist/data/models/interested_book.h"

namespace lumaret {

namespace {

// A column that is missing or NULL gives an empty string; any other value goes through
// QVariant::toString.
QString textOf(const QVariantMap& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

InterestedBook InterestedBook::fromMap(const QVariantMap& row) {
    InterestedBook book;
    const QVariant id = row.value(QStringLiteral("id"));
    bool ok = false;
    // A non-numeric id leaves the member nullopt. Example: "42" gives 42, "abc" gives nullopt.
    const qint64 number = id.toLongLong(&ok);
    if (!id.isNull() && ok)
        book.id = number;
    book.deviceId = textOf(row, "device_id");
    book.userId = textOf(row, "user_id");
    book.username = textOf(row, "username");
    book.bookId = textOf(row, "book_id");
    book.bookName = textOf(row, "book_name");
    book.createDate = textOf(row, "create_date");
    return book;
}

QVariantMap InterestedBook::toMap() const {
    // A nullopt id becomes a null QVariant, and every text member is written as it is, empty ones
    // included.
    return {{QStringLiteral("id"), id ? QVariant(*id) : QVariant()},
            {QStringLiteral("device_id"), deviceId},
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("username"), username},
            {QStringLiteral("book_id"), bookId},
            {QStringLiteral("book_name"), bookName},
            {QStringLiteral("create_date"), createDate}};
}

} // namespace lumaret
