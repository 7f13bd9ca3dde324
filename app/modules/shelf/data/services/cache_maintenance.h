#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace lumaret {

// Keeps the book cache in shape: the size limit, deleting a book, the integrity check and the
// sweep of leftovers of interrupted downloads. Everything works only inside the cache folder and
// never fails: errors are logged and end the step.
class CacheMaintenance {
public:
    static constexpr double kLimitMb = 900.0;
    static constexpr double kTargetMb = 720.0;

    // Book codes oldest access first (the cached-books database's order).
    using OldestBooksSource = std::function<QCoro::Task<QStringList>()>;

    // Above 900 MiB, deletes folders of recorded books, least recently accessed first, until the
    // total is at most 720 MiB. Never deletes a pinned book (open or downloading), nor folders of
    // books without a row. Measuring and deleting run in a worker.
    static QCoro::Task<> maintainCacheSize(QString cacheFolder, OldestBooksSource oldestBooks);

    // The sizes of the direct sub-folders (by name) of a folder. Blocking.
    static QHash<QString, qint64> measureFolders(const QString& folder);
    // Total length of the files below a folder, links not followed; the sum so far on error.
    static qint64 directorySize(const QString& folder);

    // Deletes one book's folder with everything in it; an evicted cover leaves the cover set.
    static QCoro::Task<> clearBookCache(QString bookId);

    static QCoro::Task<bool> isBookIntegrityValid(QString bookId);
    // Blocking form of the check for a book folder.
    static bool isBookFolderComplete(const QString& bookFolder, const QString& bookId);

    // Removes temporary download files in book folders and archives beside them. Blocking.
    static int sweepLeftovers(const QString& cacheFolder);
};

} // namespace lumaret
