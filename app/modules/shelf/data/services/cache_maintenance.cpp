#include "modules/shelf/data/services/cache_maintenance.h"

#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/data/services/book_cover_service.h"
#include "platform/files/file_tree.h"
#include "platform/workers/worker.h"
#include "platform/zip/zip_extractor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

namespace lumaret {

namespace {

constexpr double kBytesPerMb = 1024.0 * 1024.0;

// One folder directly inside the cache: a book's, the scratch folder, an unpack's staging folder
// or one an older layout left.
struct FolderFindings {
    qint64 bytes = 0;
    QList<CacheMaintenance::Leftover> scratch;
};

// The scratch folder holds a folder per book code, each with that book's files on their way.
FolderFindings inspectScratchFolder(const QString& path, bool measure) {
    FolderFindings found;
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const qint64 bytes = !measure ? 0
                             : entry.isDir() && !entry.isSymLink()
                                 ? FileTree::totalBytes(entry.absoluteFilePath())
                                 : entry.size();
        found.bytes += bytes;
        if (!entry.isDir() || entry.isSymLink()) {
            // Nothing of ours writes here: no book's, so no running work's.
            found.scratch.append({entry.absoluteFilePath(), QString(), false, bytes});
            continue;
        }
        const QString bookId = entry.fileName();
        const QFileInfoList files =
            QDir(entry.absoluteFilePath())
                .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::NoSort);
        for (const QFileInfo& file : files) {
            const bool tree = file.isDir() && !file.isSymLink();
            const qint64 size = !measure ? 0
                                : tree   ? FileTree::totalBytes(file.absoluteFilePath())
                                         : file.size();
            found.scratch.append({file.absoluteFilePath(), bookId, tree, size});
        }
        found.scratch.append({entry.absoluteFilePath(), bookId, false, 0, true});
    }
    return found;
}

// Folders measured or deleted side by side run on threads of their own. The upkeep itself runs
// on the shared worker pool: waiting there for more of that pool's threads would wait forever
// where the pool has one thread (a one-core machine) or all its threads wait likewise.
QThreadPool& folderThreads() {
    static QThreadPool pool;
    return pool;
}

} // namespace

CacheMaintenance::Survey CacheMaintenance::survey(const QString& cacheFolder, bool measure) {
    Survey result;
    if (cacheFolder.isEmpty())
        return result;
    const QFileInfoList entries =
        QDir(cacheFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::NoSort);
    enum class Kind { Book, Scratch, Staging, Other };
    struct Folder {
        QString path;
        QString name;
        Kind kind;
        QString stagedFor; // the book whose unpack staged here
    };
    QList<Folder> folders;
    for (const QFileInfo& entry : entries) {
        // A link is not ours: neither counted nor followed nor deleted.
        if (entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (entry.isDir()) {
            const QString stagedFor = ZipExtractor::stagingFolderOwner(name);
            const Kind kind = name == BookCacheLocation::scratchFolderName() ? Kind::Scratch
                              : !stagedFor.isEmpty()                         ? Kind::Staging
                              : BookCacheLocation::isBookCode(name)          ? Kind::Book
                                                                             : Kind::Other;
            folders.append({entry.absoluteFilePath(), name, kind, stagedFor});
        } else if (entry.isFile()) {
            // Book files live in book folders: a file beside them is an archive or its scratch.
            const qint64 bytes = measure ? entry.size() : 0;
            result.leftovers.append(
                {entry.absoluteFilePath(), BookCacheLocation::bookOfCacheFile(name), false, bytes});
            result.totalBytes += bytes;
        }
    }
    // Folders are independent: measured side by side. A book folder is only measured: nothing in
    // it is a leftover.
    const QList<FolderFindings> findings =
        QtConcurrent::blockingMapped(&folderThreads(), folders, [measure](const Folder& folder) {
            if (folder.kind == Kind::Scratch)
                return inspectScratchFolder(folder.path, measure);
            return FolderFindings{measure ? FileTree::totalBytes(folder.path) : 0, {}};
        });
    for (qsizetype i = 0; i < folders.size(); ++i) {
        result.totalBytes += findings[i].bytes;
        switch (folders[i].kind) {
        case Kind::Book:
            result.books.insert(folders[i].name, findings[i].bytes);
            break;
        case Kind::Scratch:
            result.leftovers.append(findings[i].scratch);
            break;
        case Kind::Staging:
            result.leftovers.append({folders[i].path, folders[i].stagedFor, true, findings[i].bytes});
            break;
        case Kind::Other:
            // The cache folder is ours alone and no work of ours writes such a folder now: it is
            // what an older layout left, and belongs to no book.
            result.leftovers.append({folders[i].path, QString(), true, findings[i].bytes});
            break;
        }
    }
    return result;
}

QCoro::Task<QList<CacheMaintenance::Leftover>> CacheMaintenance::reclaimLeftovers(QList<Leftover> leftovers) {
    QList<Leftover> gone;
    QList<Leftover> folders;
    QList<Leftover> emptied;
    for (const Leftover& leftover : leftovers) {
        // Running work re-creates nothing under a name it has given up, so a leftover whose book
        // is not pinned now can never be the file or folder of work that is still going on.
        if (BookCachePins::isPinned(leftover.bookId))
            continue;
        if (leftover.ifEmpty)
            emptied.append(leftover);
        else if (leftover.folder)
            folders.append(leftover);
        else if (QFile::remove(leftover.path) || !QFileInfo::exists(leftover.path))
            gone.append(leftover);
    }
    if (!folders.isEmpty()) {
        auto job = [folders] {
            QList<bool> removed;
            for (const Leftover& folder : folders)
                removed.append(FileTree::remove(folder.path));
            return removed;
        };
        auto removing = runInWorker(std::move(job));
        const QList<bool> removed = co_await std::move(removing);
        for (qsizetype i = 0; i < folders.size(); ++i) {
            if (removed.value(i))
                gone.append(folders[i]);
        }
    }
    // Work for a book may have started while the folders went: it pins its book before it makes
    // its scratch folder, and a folder with a file in it is not removed.
    for (const Leftover& folder : emptied) {
        if (!BookCachePins::isPinned(folder.bookId) && QDir().rmdir(folder.path))
            gone.append(folder);
    }
    co_return gone;
}

QCoro::Task<int> CacheMaintenance::sweepLeftovers(QString cacheFolder) {
    int removed = 0;
    try {
        auto job = [cacheFolder] { return survey(cacheFolder, false); };
        auto surveying = runInWorker(std::move(job));
        const Survey found = co_await std::move(surveying);
        auto reclaiming = reclaimLeftovers(found.leftovers);
        const QList<Leftover> gone = co_await std::move(reclaiming);
        removed = static_cast<int>(gone.size());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BookCache] sweep of leftovers stopped:" << e.what();
    }
    co_return removed;
}

qint64 CacheMaintenance::directorySize(const QString& folder) {
    return FileTree::totalBytes(folder);
}

namespace {

// The steps of the size limit. Kept out of the try block of the caller: every await there is a
// plain statement, which this compiler handles soundly.
QCoro::Task<> trimCache(QString cacheFolder, CacheMaintenance::OldestBooksSource oldestBooks) {
    if (cacheFolder.isEmpty() || !QFileInfo(cacheFolder).isDir())
        co_return;
    auto measure = [cacheFolder] { return CacheMaintenance::survey(cacheFolder, true); };
    auto measuring = runInWorker(std::move(measure));
    CacheMaintenance::Survey found = co_await std::move(measuring);
    auto reclaiming = CacheMaintenance::reclaimLeftovers(found.leftovers);
    const QList<CacheMaintenance::Leftover> reclaimed = co_await std::move(reclaiming);
    // The limit weighs what it can free: the books, and the work under way that becomes theirs.
    // A leftover no work owns is gone now, or could not be deleted and is no book to evict.
    qint64 totalBytes = found.totalBytes;
    for (const CacheMaintenance::Leftover& leftover : found.leftovers) {
        if (!BookCachePins::isPinned(leftover.bookId))
            totalBytes -= leftover.bytes;
    }
    if (!reclaimed.isEmpty())
        qDebug().noquote() << "[BookCache] removed" << reclaimed.size() << "leftovers of interrupted work";
    if (totalBytes / kBytesPerMb <= CacheMaintenance::kLimitMb)
        co_return;
    auto reading = oldestBooks();
    const QStringList oldest = co_await std::move(reading);
    QStringList doomed;
    for (const QString& bookId : oldest) {
        if (totalBytes / kBytesPerMb <= CacheMaintenance::kTargetMb)
            break;
        // A book opened or queued while the sizes were measured keeps its folder.
        if (!found.books.contains(bookId) || doomed.contains(bookId) || BookCachePins::isPinned(bookId) ||
            !BookCacheLocation::isBookCode(bookId))
            continue;
        doomed.append(bookId);
        totalBytes -= found.books.value(bookId);
    }
    if (doomed.isEmpty())
        co_return;
    QStringList folders;
    for (const QString& bookId : doomed) {
        BookCoverService::forget(bookId);
        folders.append(cacheFolder + QLatin1Char('/') + bookId);
    }
    // Book folders are independent: deleted side by side.
    auto job = [folders] {
        return QtConcurrent::blockingMapped(&folderThreads(), folders,
                                            [](const QString& folder) { return FileTree::remove(folder); });
    };
    auto deleting = runInWorker(std::move(job));
    const QList<bool> removed = co_await std::move(deleting);
    if (removed.contains(false))
        qDebug().noquote() << "[BookCache] could not delete all of the evicted books";
    qDebug().noquote() << "[BookCache] trimmed" << doomed.size() << "books, now about"
                       << QString::number(totalBytes / kBytesPerMb, 'f', 1) << "MB";
}

// Coroutines here hold plain values across awaits (no optionals, no lambdas built inside the
// awaited expression): this compiler destroys such temporaries twice.
QCoro::Task<bool> removeBookFolder(QString bookId) {
    const QString folder = BookCacheLocation::bookFolder(bookId).value_or(QString());
    if (folder.isEmpty())
        co_return true;
    BookCoverService::forget(bookId);
    auto job = [folder] { return FileTree::remove(folder); };
    auto removing = runInWorker(std::move(job));
    const bool removed = co_await std::move(removing);
    co_return removed;
}

} // namespace

QCoro::Task<> CacheMaintenance::maintainCacheSize(QString cacheFolder, OldestBooksSource oldestBooks) {
    try {
        auto trim = trimCache(std::move(cacheFolder), std::move(oldestBooks));
        co_await std::move(trim);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BookCache] size limit stopped:" << e.what();
    }
}

QCoro::Task<> CacheMaintenance::clearBookCache(QString bookId) {
    bool removed = false;
    try {
        auto remove = removeBookFolder(bookId);
        removed = co_await std::move(remove);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BookCache] delete of" << bookId << "failed:" << e.what();
    }
    if (!removed)
        qDebug().noquote() << "[BookCache] could not delete all of" << bookId;
}

bool CacheMaintenance::isBookFolderComplete(const QString& bookFolder, const QString& bookId) {
    QString manifest = bookFolder + QStringLiteral("/pages.xml");
    if (!QFileInfo(manifest).isFile())
        manifest = bookFolder + QLatin1Char('/') + bookId + QStringLiteral(".xml");
    const QFileInfo info(manifest);
    if (!info.isFile() || info.size() < 100)
        return false;
    if (QDir(bookFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .size() < 2)
        return false;
    QFile file(manifest);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Page elements may carry attributes (<Table2 id="1">) or be empty (<page/>).
    static const QRegularExpression pageElement(QStringLiteral("<(Table2|page)[\\s>/]"));
    return pageElement.match(QString::fromLatin1(file.readAll())).hasMatch();
}

QCoro::Task<bool> CacheMaintenance::isBookIntegrityValid(QString bookId) {
    const QString folder = BookCacheLocation::bookFolder(bookId).value_or(QString());
    if (folder.isEmpty())
        co_return false;
    bool complete = false;
    auto job = [folder, bookId] { return isBookFolderComplete(folder, bookId); };
    try {
        auto checking = runInWorker(std::move(job));
        complete = co_await std::move(checking);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BookCache] integrity check of" << bookId << "failed:" << e.what();
    }
    co_return complete;
}

} // namespace lumaret
