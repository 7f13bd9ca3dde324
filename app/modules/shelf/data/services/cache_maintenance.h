#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace lumaret {

// Keeps the book cache in shape: the size limit, deleting a book, the integrity check and the
// sweep of leftovers of interrupted work. Everything works only inside the cache folder and
// never fails: errors are logged and end the step.
class CacheMaintenance {
public:
    static constexpr double kLimitMb = 900.0;
    static constexpr double kTargetMb = 720.0;

    // Book codes oldest access first (the cached-books database's order).
    using OldestBooksSource = std::function<QCoro::Task<QStringList>()>;

    // What interrupted work left: a file in the scratch folder, a file beside the book folders
    // (an archive and its scratch names), an unpack's staging folder, a book's emptied scratch
    // folder, or a folder an older layout left at the top ("." and a name no work of ours makes
    // now; it belongs to no book). Each may go only while its book has no running work. A
    // book folder holds the book's files alone: nothing in it is ever a leftover, whatever its
    // name (files that scratch names of older versions left there stay with the book, as any of
    // those names may as well be a file the book's manifest names).
    struct Leftover {
        QString path;
        QString bookId;
        bool folder = false;  // a folder deleted with everything below it
        qint64 bytes = 0;     // 0 when the survey did not measure
        bool ifEmpty = false; // a folder deleted only once empty (a book's scratch folder)
    };

    // The cache folder's content: book folders by name with their sizes, and the leftovers.
    struct Survey {
        QHash<QString, qint64> books;
        QList<Leftover> leftovers;
        qint64 totalBytes = 0; // everything below the cache folder
    };

    // Lists the cache folder, measuring every file when `measure` is set. Reads only, and only
    // the cache folder: blocking, for a worker.
    static Survey survey(const QString& cacheFolder, bool measure);

    // Deletes the leftovers whose book has no running work at this moment: files at once, folders
    // in a worker, then the emptied scratch folders, each after a last look at its book's pin.
    // UI thread (the pins live there). Answers the leftovers it deleted.
    static QCoro::Task<QList<Leftover>> reclaimLeftovers(QList<Leftover> leftovers);

    // Reclaims every leftover of the cache folder that no running work owns; the count deleted.
    static QCoro::Task<int> sweepLeftovers(QString cacheFolder);

    // First reclaims the leftovers no running work owns. Then, while the books and the running
    // work's files (all the cache holds but leftovers, which are gone now or cannot be freed)
    // add up to more than 900 MiB, deletes folders of recorded books, least recently accessed
    // first, until the total is at most 720 MiB. Never deletes a pinned book (open or
    // downloading), nor folders of books without a row. Measuring and deleting run in workers.
    static QCoro::Task<> maintainCacheSize(QString cacheFolder, OldestBooksSource oldestBooks);

    // Total length of the files below a folder, links not followed; the sum so far on error.
    static qint64 directorySize(const QString& folder);

    // Deletes one book's folder with everything in it; an evicted cover leaves the cover set.
    static QCoro::Task<> clearBookCache(QString bookId);

    static QCoro::Task<bool> isBookIntegrityValid(QString bookId);
    // Blocking form of the check for a book folder.
    static bool isBookFolderComplete(const QString& bookFolder, const QString& bookId);
};

} // namespace lumaret
