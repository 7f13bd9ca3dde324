#pragma once

#include "platform/sqlite/database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

// One row of `cached_books`, keyed by column name.
using CachedBookRow = QVariantMap;

// The local record of the books brought into the book cache ("cached_books.db"): one row per
// book code. UI thread only; errors of opening or of a statement reach the caller.
class CachedBookDatabase {
public:
    static constexpr int kVersion = 6;
    static constexpr const char* kFileName = "cached_books.db";

    // The process-wide database, opened on first use through the selected DatabaseFactory.
    static CachedBookDatabase& instance();

    // `fileName` inside the databases folder, or an absolute path.
    explicit CachedBookDatabase(QString fileName = QString::fromLatin1(kFileName));

    // The one connection; the first call opens (creates or upgrades) the file.
    QCoro::Task<std::shared_ptr<Database>> database();

    // Writes the whole row, replacing any row with the same id: columns missing from `row` take
    // their defaults.
    QCoro::Task<> insertOrUpdateBook(CachedBookRow row);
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

private:
    std::shared_ptr<Database> open();

    QString _fileName;
    std::shared_ptr<Database> _database;
};

} // namespace lumaret
