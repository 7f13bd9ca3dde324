/*
 * Downloads and tracks book covers. A run-long set records which books have a cover in place, and
 * a memo of the last free-space answer spares the probe for several minutes. downloadBookCover
 * consults both, pins the book and makes up to three attempts, each writing a fresh scratch file
 * and renaming it onto the cover path. A cancelled transfer ends quietly, while three failures
 * throw with the last error text.
 */
#include "modules/shelf/data/services/book_cover_service.h"

#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/data/services/book_content_urls.h"
#include "modules/shelf/data/services/download_limits.h"
#include "platform/async/clock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace lumaret {

namespace {

// Held in memory only, so it starts empty each run; callers update it through markCached and
// forget.
QSet<QString>& coverSet() {
    static QSet<QString> covers;
    return covers;
}

// An empty checkedAtMs means no answer yet and forces a probe; enough defaults to true.
struct FreeSpaceMemo {
    std::optional<qint64> checkedAtMs;
    bool enough = true;
};

FreeSpaceMemo& memo() {
    static FreeSpaceMemo value;
    return value;
}

constexpr qint64 kMinimumFreeBytes = 5 * 1024 * 1024;
constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kRecheckAfterMinutes = 5;

bool isNonEmptyFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

} // namespace

bool BookCoverService::isCached(const QString& bookId) {
    return coverSet().contains(bookId);
}
void BookCoverService::markCached(const QString& bookId) {
    coverSet().insert(bookId);
}
void BookCoverService::forget(const QString& bookId) {
    coverSet().remove(bookId);
}
QSet<QString> BookCoverService::cachedCovers() {
    return coverSet();
}
void BookCoverService::resetFreeSpaceMemo() {
    memo() = {};
}

QCoro::Task<bool> BookCoverService::hasEnoughSpace(FreeSpaceProbe freeSpace) {
    const qint64 now = Clock::current().nowMs();
    // Asked again only once more than 5 whole minutes have passed since the last answer.
    if (!memo().checkedAtMs || (now - *memo().checkedAtMs) / kMinuteMs > kRecheckAfterMinutes) {
        auto ask = freeSpace();
        const qint64 free = co_await std::move(ask);
        // Stamped with the time after the probe answers, not when it was asked.
        memo().checkedAtMs = Clock::current().nowMs();
        // A result of 0 or less counts as enough, as does any amount from 5 MiB up.
        memo().enough = free <= 0 || free >= kMinimumFreeBytes;
    }
    co_return memo().enough;
}

QCoro::Task<> BookCoverService::downloadBookCover(HttpClient client, QString bookId, QString deviceId,
                                                  std::function<void(double)> onProgress,
                                                  std::optional<CancelToken> cancelToken,
                                                  FreeSpaceProbe freeSpace) {
    // Skips the callback when none was given.
    auto progress = [&onProgress](double fraction) {
        if (onProgress)
            onProgress(fraction);
    };
    // The set is trusted without touching disk: a cached book gets a full progress report and no
    // request.
    if (isCached(bookId)) {
        progress(1.0);
        co_return;
    }
    const QString folder = BookCacheLocation::bookFolder(bookId).value_or(QString());
    // Fails before the space check or any request when the code cannot name a book folder.
    if (folder.isEmpty())
        throw std::runtime_error("Failed to download cover: unusable book code");
    auto spaceCheck = hasEnoughSpace(freeSpace);
    const bool enoughSpace = co_await std::move(spaceCheck);
    if (!enoughSpace)
        throw std::runtime_error(
            QStringLiteral("พื้นที่เก็บข้อมูลในเครื่องไม่เพียงพอสำหรับการดาวน์โหลดหน้าปก").toStdString());

    // Held across all attempts and waits; released on return or throw.
    BookCachePins::Guard pin(bookId);
    const QString coverPath = folder + QLatin1Char('/') + QLatin1String(kCoverFileName);
    // Each attempt writes under a fresh name in the scratch folder, never beside the book's files.
    QString partPath;
    const QString url = BookContentUrls::coverUrl(bookId, deviceId);
    RequestOptions options;
    options.maxBytes = DownloadLimits::kCover;
    if (cancelToken)
        options.cancelToken = *cancelToken;
    QString lastError;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Checked on each attempt, so a cover placed meanwhile by another download ends the loop
        // as a success.
        if (isNonEmptyFile(coverPath)) {
            markCached(bookId);
            progress(1.0);
            co_return;
        }
        bool cancelled = false;
        bool placed = false;
        try {
            // A new name per attempt, so a later attempt never writes to a file an earlier one
            // abandoned.
            partPath = BookCacheLocation::newScratchFile(bookId).value_or(QString());
            if (partPath.isEmpty())
                throw std::runtime_error("cannot create the scratch folder");
            // The book folder must exist for the rename below; a failure here shows up as the
            // rename failing.
            QDir().mkpath(folder);
            DownloadProgress report = [onProgress](qint64 received, qint64 total) {
                if (onProgress && total > 0)
                    onProgress(static_cast<double>(received) / static_cast<double>(total));
            };
            auto transfer = client.download(url, partPath, report, options);
            co_await std::move(transfer);
            if (!isNonEmptyFile(partPath))
                throw std::runtime_error("the server answered an empty cover");
            // QFile::rename does not overwrite an existing file, so any old cover is deleted
            // first.
            QFile::remove(coverPath);
            if (!QFile::rename(partPath, coverPath))
                throw std::runtime_error("the cover could not be put in place");
            placed = true;
        } catch (const HttpException& e) {
            // Any other HTTP error is retried like the other failures.
            cancelled = e.type() == HttpErrorType::Cancel;
            lastError = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            lastError = QString::fromUtf8(e.what());
        }
        if (placed) {
            markCached(bookId);
            co_return;
        }
        // Each failed attempt leaves no partial cover behind.
        if (!partPath.isEmpty())
            QFile::remove(partPath);
        // A cancellation returns without an error and without retrying.
        if (cancelled)
            co_return;
        if (attempt == 3)
            break;
        // Waits 4 s after the first failure and 8 s after the second; the third failure breaks out
        // without waiting.
        auto wait = Clock::current().sleep(std::chrono::seconds(attempt == 1 ? 4 : 8));
        co_await std::move(wait);
    }
    // Carries the error text of the final attempt.
    throw std::runtime_error(("Failed to download cover: " + lastError).toStdString());
}

} // namespace lumaret
