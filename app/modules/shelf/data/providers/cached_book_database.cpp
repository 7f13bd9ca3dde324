/*
 * Keeps the cached_books table of the book cache: it creates the table at version 6, adds later
 * columns to older files step by step, and reads and writes rows through the LocalDatabase
 * helpers. Each method opens the database, runs its statements with no await in between and then
 * co_returns. Whole-row writes replace the row. Column writes update first and insert only when no
 * row was touched, and batches run inside one transaction.
 */
#include "modules/shelf/data/providers/cached_book_database.h"

#include "platform/async/clock.h"

#include <QSet>

#include <algorithm>

#include <stdexcept>

namespace lumaret {

namespace {
const QString kTable = QStringLiteral("cached_books");
} // namespace

// Hands LocalDatabase the file name, the schema version and both schema callbacks.
CachedBookDatabase::CachedBookDatabase(QString fileName)
    : LocalDatabase(
          {std::move(fileName), kVersion, &CachedBookDatabase::onCreate, &CachedBookDatabase::onUpgrade}) {}

// Creates the table with every column the upgrades add, so a new file has the same columns as an
// upgraded one.
void CachedBookDatabase::onCreate(Database& db, int) {
    db.execute(QStringLiteral("CREATE TABLE cached_books ("
                              "id TEXT PRIMARY KEY, "
                              "product_id INTEGER, "
                              "title TEXT NOT NULL, "
                              "sizeMB REAL NOT NULL, "
                              "coverUrl TEXT, "
                              "last_accessed INTEGER NOT NULL, "
                              "is_shelved INTEGER DEFAULT 0, "
                              "is_fully_downloaded INTEGER DEFAULT 0, "
                              "total_pages INTEGER DEFAULT 0, "
                              "downloaded_at INTEGER DEFAULT 0, "
                              "progress REAL DEFAULT 0, "
                              "reading_time_seconds INTEGER DEFAULT 0, "
                              "device_id TEXT, "
                              "user_id TEXT)"));
}

// Each step adds one version's columns and runs for every older file, so a version 2 file gets the
// steps for 3, 4, 5 and 6 in that order. SQLite cannot add a NOT NULL column without a default,
// which is why each added column has a default or may be null.
void CachedBookDatabase::onUpgrade(Database& db, int oldVersion, int) {
    if (oldVersion < 2)
        db.execute(QStringLiteral("ALTER TABLE cached_books ADD COLUMN is_shelved INTEGER DEFAULT 0"));
    if (oldVersion < 3) {
        db.execute(
            QStringLiteral("ALTER TABLE cached_books ADD COLUMN is_fully_downloaded INTEGER DEFAULT 0"));
        db.execute(QStringLiteral("ALTER TABLE cached_books ADD COLUMN total_pages INTEGER DEFAULT 0"));
        db.execute(QStringLiteral("ALTER TABLE cached_books ADD COLUMN downloaded_at INTEGER DEFAULT 0"));
    }
    if (oldVersion < 4) {
        db.execute(QStringLiteral("ALTER TABLE cached_books ADD COLUMN progress REAL DEFAULT 0"));
        db.execute(
            QStringLiteral("ALTER TABLE cached_books ADD COLUMN reading_time_seconds INTEGER DEFAULT 0"));
    }
    if (oldVersion < 5) {
        db.execute(QStringLiteral("ALTER TABLE cached_books ADD COLUMN device_id TEXT"));
        db.execute(QStringLiteral("ALTER TABLE cached_books ADD COLUMN user_id TEXT"));
    }
    if (oldVersion < 6)
        db.execute(QStringLiteral("ALTER TABLE cached_books ADD COLUMN product_id INTEGER"));
}

QCoro::Task<> CachedBookDatabase::insertOrUpdateBook(CachedBookRow row) {
    // Replace works on the id key. A row that lacks a NOT NULL column with no default (title,
    // sizeMB, last_accessed) makes the insert fail.
    open()->insert(kTable, row, ConflictAlgorithm::Replace);
    co_return;
}

namespace {

// Column names are checked against the table's own, so no text from a caller reaches the SQL.
void upsertColumns(Database& db, const CachedBookRow& row, const QSet<QString>& keepWhenPresent = {}) {
    // Must name the same columns as onCreate. A column added by a new version has to be added here
    // too, or every row that names it is refused.
    static const QSet<QString> columns = {
        QStringLiteral("id"),          QStringLiteral("product_id"),
        QStringLiteral("title"),       QStringLiteral("sizeMB"),
        QStringLiteral("coverUrl"),    QStringLiteral("last_accessed"),
        QStringLiteral("is_shelved"),  QStringLiteral("is_fully_downloaded"),
        QStringLiteral("total_pages"), QStringLiteral("downloaded_at"),
        QStringLiteral("progress"),    QStringLiteral("reading_time_seconds"),
        QStringLiteral("device_id"),   QStringLiteral("user_id")};
    // Checked before anything is written, because the id is the only key the update and the
    // existence check can use.
    if (!row.contains(QStringLiteral("id")))
        throw std::invalid_argument("cached_books upsert without an id");
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (!columns.contains(it.key()))
            throw std::invalid_argument("cached_books has no column " + it.key().toStdString());
    // An existing row takes only the given columns; only a new row needs every required one.
    // (An INSERT ... ON CONFLICT would check the NOT NULL columns before it saw the conflict.)
    QVariantMap changes = row;
    // take removes the id from changes, so the UPDATE sets only the other columns and the id goes
    // into the WHERE.
    const QVariant id = changes.take(QStringLiteral("id"));
    // Dropping these columns shields only an existing row; the insert below writes the full row,
    // kept columns included.
    for (const QString& column : keepWhenPresent)
        changes.remove(column);
    // When nothing is left to set, an UPDATE would have no SET clause, so a lookup decides.
    // Otherwise the update's row count decides: 0 means no row has this id.
    const bool exists =
        changes.isEmpty()
            ? db.firstIntValue(QStringLiteral("SELECT 1 FROM cached_books WHERE id = ?"), {id}).has_value()
            : db.update(kTable, changes, QStringLiteral("id = ?"), {id}) > 0;
    // The insert takes the whole row, so a new book's row must carry title, sizeMB and
    // last_accessed. For example, {id, is_shelved} updates an existing row but fails the NOT NULL
    // checks for a new one.
    if (!exists)
        db.insert(kTable, row);
}

} // namespace

QCoro::Task<> CachedBookDatabase::upsertBookColumns(CachedBookRow row) {
    upsertColumns(*open(), row);
    co_return;
}

QCoro::Task<> CachedBookDatabase::upsertBooksColumns(QList<CachedBookRow> rows,
                                                     QSet<QString> keepWhenPresent) {
    // Each row is checked only when its turn comes. Earlier rows are already written when a bad
    // column throws, and the transaction undoes them.
    open()->transaction([&](Database& db) {
        for (const CachedBookRow& row : rows)
            upsertColumns(db, row, keepWhenPresent);
    });
    co_return;
}

QCoro::Task<QList<CachedBookRow>> CachedBookDatabase::getBooksOfUser(QString userId) {
    // Without this guard an empty id would match rows whose user_id is an empty string; rows with
    // a NULL user_id never match "=" anyway.
    if (userId.isEmpty())
        co_return {};
    QueryOptions options;
    options.orderBy = QStringLiteral("last_accessed DESC");
    options.where = QStringLiteral("user_id = ?");
    options.whereArgs = {userId};
    co_return open()->query(kTable, options);
}

QCoro::Task<QList<CachedBookRow>> CachedBookDatabase::getAllBooks(std::optional<QString> deviceId,
                                                                  std::optional<QString> userId) {
    QueryOptions options;
    options.orderBy = QStringLiteral("last_accessed DESC");
    // Without a device id the user id is ignored and every row comes back.
    if (deviceId) {
        // IS rather than =, so that a missing user id finds the rows that have none.
        options.where = QStringLiteral("device_id = ? AND user_id IS ?");
        // An absent user id becomes a null QVariant, which binds as SQL NULL.
        options.whereArgs = {*deviceId, userId ? QVariant(*userId) : QVariant()};
    }
    co_return open()->query(kTable, options);
}

QCoro::Task<> CachedBookDatabase::updateLastAccessed(QString id) {
    // The time comes from Clock::current() in milliseconds, the same unit as downloaded_at. An
    // unknown id updates nothing.
    open()->update(kTable, {{QStringLiteral("last_accessed"), Clock::current().nowMs()}},
                   QStringLiteral("id = ?"), {id});
    co_return;
}

QCoro::Task<QList<CachedBookRow>> CachedBookDatabase::getOldestAccessedBooks() {
    QueryOptions options;
    options.orderBy = QStringLiteral("last_accessed ASC");
    // No filter, so the rows of every user and device come back.
    co_return open()->query(kTable, options);
}

QCoro::Task<> CachedBookDatabase::resetDownloadStatus(QString id) {
    // total_pages and downloaded_at keep their values.
    open()->update(kTable, {{QStringLiteral("is_fully_downloaded"), 0}}, QStringLiteral("id = ?"), {id});
    co_return;
}

QCoro::Task<QStringList> CachedBookDatabase::getFullyDownloadedBookIds() {
    QueryOptions options;
    options.columns = {QStringLiteral("id")};
    options.where = QStringLiteral("is_fully_downloaded = ?");
    // These methods store the flag only as 0 or 1, and the column defaults to 0.
    options.whereArgs = {1};
    QStringList ids;
    for (const CachedBookRow& row : open()->query(kTable, options))
        ids.append(row.value(QStringLiteral("id")).toString());
    co_return ids;
}

QCoro::Task<bool> CachedBookDatabase::isBookFullyDownloaded(QString id) {
    QueryOptions options;
    options.columns = {QStringLiteral("id")};
    options.where = QStringLiteral("id = ? AND is_fully_downloaded = ?");
    options.whereArgs = {id, 1};
    // Only whether a row exists matters, so one id column and one row are enough.
    options.limit = 1;
    co_return !open()->query(kTable, options).isEmpty();
}

QCoro::Task<> CachedBookDatabase::markAsFullyDownloaded(QString id, int totalPages) {
    // All three columns change in a single UPDATE, so the flag is never set without its page count
    // and time.
    open()->update(kTable,
                   {{QStringLiteral("is_fully_downloaded"), 1},
                    {QStringLiteral("total_pages"), totalPages},
                    {QStringLiteral("downloaded_at"), Clock::current().nowMs()}},
                   QStringLiteral("id = ?"), {id});
    co_return;
}

} // namespace lumaret
