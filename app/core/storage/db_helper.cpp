/*
 * Wraps the wishlist SQLite file. The LocalDatabase base opens it and calls createDb to build the
 * single table. Each query method opens the database and runs one statement, returning the rows,
 * the new id or a deleted count.
 */
#include "core/storage/db_helper.h"

namespace lumaret {

DbHelper::DbHelper(QString fileName)
    : LocalDatabase({std::move(fileName), kVersion, &DbHelper::createDb, {}}) {}

DbHelper& DbHelper::processDefault() {
    // Built on the first call and kept for the whole process.
    static DbHelper helper;
    return helper;
}

void DbHelper::createDb(Database& db, int) {
    db.execute(QStringLiteral("CREATE TABLE interested_books ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "device_id TEXT, "
                              "user_id TEXT, "
                              "username TEXT, "
                              "book_id TEXT, "
                              "book_name TEXT, "
                              "create_date TEXT)"));
}

QCoro::Task<QList<QVariantMap>> DbHelper::queryAllInterestedBooks() {
    // Ties on create_date fall back to id, so of two rows with the same date the later insert
    // comes first.
    co_return open()->rawQuery(
        QStringLiteral("SELECT * FROM interested_books ORDER BY create_date DESC, id DESC"));
}

QCoro::Task<qint64> DbHelper::insertInterestedBook(QVariantMap row) {
    // Bound twice: once as the inserted value and once in the NOT EXISTS check.
    const QVariant bookId = row.value(QStringLiteral("book_id"));
    const QList<QVariantMap> inserted = open()->rawQuery(
        QStringLiteral("INSERT INTO interested_books "
                       "(device_id, user_id, username, book_id, book_name, create_date) "
                       "SELECT ?, ?, ?, ?, ?, ? "
                       "WHERE NOT EXISTS (SELECT 1 FROM interested_books WHERE book_id = ?) "
                       "RETURNING id"),
        {row.value(QStringLiteral("device_id")), row.value(QStringLiteral("user_id")),
         row.value(QStringLiteral("username")), bookId, row.value(QStringLiteral("book_name")),
         row.value(QStringLiteral("create_date")), bookId});
    // An existing book_id makes the SELECT yield no row, so RETURNING gives none and -1 comes
    // back.
    if (inserted.isEmpty())
        co_return -1;
    co_return inserted.first().value(QStringLiteral("id")).toLongLong();
}

QCoro::Task<int> DbHelper::deleteInterestedBook(QString bookCode) {
    co_return open()->remove(QStringLiteral("interested_books"), QStringLiteral("book_id = ?"), {bookCode});
}

} // namespace lumaret
