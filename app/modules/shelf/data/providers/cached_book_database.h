#pragma once

#include "platform/sqlite/local_database.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumaret {

// One row of `cached_books`, keyed by column name.
using CachedBookRow = QVariantMap;

// The local record of the books brought into the book cache ("cached_books.db"): one row per
// book code. Registered by start-up for the whole run and opened on first use. UI thread only;
// errors of opening or of a statement reach the caller.
class CachedBookDatabase : public LocalDatabase {
public:
    static constexpr int kVersion = 6;
    static constexpr const char* kFileName = "cached_books.db";
    static constexpr qsizetype kRowsPerTransaction = 25;

    // `fileName` inside the databases folder, or an absolute path.
    explicit CachedBookDatabase(QString fileName = QString::fromLatin1(kFileName));

    // Writes the whole row, replacing any row with the same id: columns missing from `row` take
    // their defaults.
    QCoro::Task<> insertOrUpdateBook(CachedBookRow row);
    // Writes only the columns present in `row` (which must hold "id"): a new book gets its row
    // with the defaults for the rest, an existing row keeps every column `row` does not set.
    // Throws std::invalid_argument for a column the table does not have.
    QCoro::Task<> upsertBookColumns(CachedBookRow row);
    // upsertBookColumns for each row, in order and in one transaction, except that a row already
    // there keeps the columns named in `keepWhenPresent` (they go only into a new row). A failing
    // row rolls the whole transaction back. Long lists go through CachedBookRowWriter, which
    // hands them over kRowsPerTransaction at a time, one transaction a turn of the event loop.
    QCoro::Task<> upsertBooksColumns(QList<CachedBookRow> rows, QSet<QString> keepWhenPresent = {});
    // Newest access first: the rows recorded for `userId`; none for an empty one. Rows that carry
    // no user id belong to no account.
    QCoro::Task<QList<CachedBookRow>> getBooksOfUser(QString userId);
    // Newest access first. With a device id, only that device's rows of `userId`; without a user
    // id those are the rows that have none.
    QCoro::Task<QList<CachedBookRow>> getAllBooks(std::optional<QString> deviceId = std::nullopt,
                                                  std::optional<QString> userId = std::nullopt);
    QCoro::Task<> updateLastAccessed(QString id);
    // Oldest access first: the order in which the cache limit evicts.
    QCoro::Task<QList<CachedBookRow>> getOldestAccessedBooks();
    QCoro::Task<> resetDownloadStatus(QString id);
    QCoro::Task<QStringList> getFullyDownloadedBookIds();
    QCoro::Task<bool> isBookFullyDownloaded(QString id);
    // Changes nothing when the book has no row.
    QCoro::Task<> markAsFullyDownloaded(QString id, int totalPages);

    static void onCreate(Database& db, int version);
    static void onUpgrade(Database& db, int oldVersion, int newVersion);
};

} // namespace lumaret
