#include "modules/shelf/data/services/cache_maintenance.h"

#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/data/services/book_cover_service.h"
#include "platform/workers/worker.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>

#include <filesystem>

namespace lumaret {

namespace {

constexpr double kBytesPerMb = 1024.0 * 1024.0;

bool removeFolder(const QString& path) {
    QDir dir(path);
    return !dir.exists() || dir.removeRecursively();
}

} // namespace

qint64 CacheMaintenance::directorySize(const QString& folder) {
    namespace fs = std::filesystem;
    qint64 total = 0;
    std::error_code error;
    const fs::path root = folder.toStdString();
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return 0;
    // Links are neither followed nor counted; an error ends the count with the sum so far.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end;
         !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        if (fs::is_regular_file(status)) {
            const auto size = it->file_size(error);
            if (error)
                break;
            total += static_cast<qint64>(size);
        }
    }
    return total;
}

QHash<QString, qint64> CacheMaintenance::measureFolders(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // Book folders are independent: measured side by side.
    const QList<qint64> sizes = QtConcurrent::blockingMapped(
        entries, [](const QFileInfo& entry) { return directorySize(entry.absoluteFilePath()); });
    QHash<QString, qint64> byName;
    for (qsizetype i = 0; i < entries.size(); ++i)
        byName.insert(entries[i].fileName(), sizes[i]);
    return byName;
}

namespace {

// The steps of the size limit. Kept out of the try block of the caller: every await there is a
// plain statement, which this compiler handles soundly.
QCoro::Task<> trimCache(QString cacheFolder, CacheMaintenance::OldestBooksSource oldestBooks) {
    if (cacheFolder.isEmpty() || !QFileInfo(cacheFolder).isDir())
        co_return;
    auto measure = [cacheFolder] { return CacheMaintenance::measureFolders(cacheFolder); };
    auto measuring = runInWorker(std::move(measure));
    const QHash<QString, qint64> sizes = co_await std::move(measuring);
    qint64 totalBytes = 0;
    for (const qint64 size : sizes)
        totalBytes += size;
    if (totalBytes / kBytesPerMb <= CacheMaintenance::kLimitMb)
        co_return;
    auto reading = oldestBooks();
    const QStringList oldest = co_await std::move(reading);
    QStringList doomed;
    for (const QString& bookId : oldest) {
        if (totalBytes / kBytesPerMb <= CacheMaintenance::kTargetMb)
            break;
        if (!sizes.contains(bookId) || BookCachePins::isPinned(bookId) ||
            !BookCacheLocation::isSafeComponent(bookId))
            continue;
        doomed.append(bookId);
        totalBytes -= sizes.value(bookId);
    }
    for (qsizetype i = 0; i < doomed.size(); ++i) {
        // A book opened or queued while the sizes were measured keeps its folder.
        if (BookCachePins::isPinned(doomed[i]))
            continue;
        auto clear = CacheMaintenance::clearBookCache(doomed[i]);
        co_await std::move(clear);
    }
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
    auto job = [folder] { return removeFolder(folder); };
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

int CacheMaintenance::sweepLeftovers(const QString& cacheFolder) {
    int removed = 0;
    if (cacheFolder.isEmpty())
        return 0;
    const QDir root(cacheFolder);
    const QString partPattern = QLatin1Char('*') + BookCacheLocation::temporarySuffix();
    // Books with a transfer under way keep their files.
    for (const QFileInfo& entry :
         root.entryInfoList({QStringLiteral("*.zip"), partPattern}, QDir::Files | QDir::Hidden)) {
        if (BookCachePins::isPinned(BookCacheLocation::bookOfCacheFile(entry.fileName())))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    for (const QFileInfo& book : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (BookCachePins::isPinned(book.fileName()))
            continue;
        for (const QFileInfo& part :
             QDir(book.absoluteFilePath()).entryInfoList({partPattern}, QDir::Files | QDir::Hidden)) {
            if (QFile::remove(part.absoluteFilePath()))
                ++removed;
        }
    }
    return removed;
}

} // namespace lumaret
