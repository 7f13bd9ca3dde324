/*
 * Fetches a book as one ZIP and unpacks it into its cache folder. downloadAndExtractBookZip wraps
 * run, turns any exception into false and deletes the leftover archive. run pins the book,
 * estimates the size with HEAD requests, checks free space, and downloads the prepared archive,
 * falling back to the on-demand one. It then unpacks in a worker through extractZip, whose byte
 * cap comes from unpackLimit. The archive is written at "<cache>/<code>.zip" and removed after a
 * successful unpack.
 */
#include "modules/shelf/data/services/book_archive_service.h"

#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/shelf/data/services/book_cache_pins.h"
#include "modules/shelf/data/services/book_content_urls.h"
#include "modules/shelf/data/services/cache_maintenance.h"
#include "modules/shelf/data/services/download_limits.h"
#include "platform/workers/worker.h"
#include "platform/zip/zip_extractor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumaret {

namespace {

constexpr double kBytesPerMb = 1'048'576.0;

// A missing or non-numeric "content-length" gives nullopt, since toLongLong fails on an empty or
// bad string; a negative number parses and is passed on.
std::optional<qint64> contentLength(const HttpResponse& response) {
    bool ok = false;
    const qint64 length = response.headers.value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return length;
}

// -1 when the answer names no usable length.
QCoro::Task<qint64> headLength(HttpClient client, QString url) {
    // Only the answer's headers are wanted; the body of a HEAD is empty.
    RequestOptions options;
    options.responseType = ResponseType::Bytes;
    auto request = client.head(url, options);
    // Nothing is caught here: an exception from the request passes to estimateArchiveSize, which
    // decides on the fallback.
    const HttpResponse response = co_await std::move(request);
    co_return contentLength(response).value_or(-1);
}

} // namespace

// Sizes are shown in MiB with one decimal, so 80,740,352 bytes reads "77.0"; the surrounding text
// is fixed.
QString BookArchiveService::lowSpaceMessage(qint64 neededBytes, qint64 freeBytes) {
    return QStringLiteral("พื้นที่เก็บข้อมูลในเครื่องไม่เพียงพอ ต้องการอย่างน้อย ") +
           QString::number(neededBytes / kBytesPerMb, 'f', 1) +
           QStringLiteral(" MB (ปัจจุบันเครื่องมีพื้นที่ว่างคงเหลือ ") +
           QString::number(freeBytes / kBytesPerMb, 'f', 1) + QStringLiteral(" MB)");
}

QCoro::Task<qint64> BookArchiveService::estimateArchiveSize(HttpClient client, QString bookId, QString userId,
                                                            QString deviceId) {
    // -1 stands for "unknown" until a HEAD answers with a length.
    qint64 length = -1;
    bool headFailed = false;
    try {
        auto ask = headLength(client, BookContentUrls::preparedArchiveUrl(bookId));
        length = co_await std::move(ask);
    } catch (const std::exception& e) {
        headFailed = true;
        qDebug().noquote() << "[Archive] size of the prepared archive unknown:" << e.what();
    }
    // The on-demand address is asked only when the prepared HEAD threw; a prepared answer without
    // a length keeps -1 and falls to the default.
    if (headFailed) {
        try {
            auto ask = headLength(client, BookContentUrls::onDemandArchiveUrl(bookId, userId, deviceId));
            length = co_await std::move(ask);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Archive] size of the on-demand archive unknown:" << e.what();
        }
    }
    // Any negative result, including a parsed negative length, becomes kDefaultEstimateBytes (35
    // MiB).
    co_return length >= 0 ? length : kDefaultEstimateBytes;
}

// Negative lengths count as 0, which makes the limit 0; the ratio product is capped by the cache
// limit in bytes before it is truncated to an integer.
qint64 BookArchiveService::unpackLimit(qint64 archiveBytes) {
    const double cacheLimit = CacheMaintenance::kLimitMb * kBytesPerMb;
    const double byRatio =
        static_cast<double>(std::max<qint64>(archiveBytes, 0)) * ZipExtractOptions().maxRatio;
    return static_cast<qint64>(std::min(byRatio, cacheLimit));
}

void BookArchiveService::extractZip(const QString& archivePath, const QString& destinationPath) {
    ZipExtractOptions options;
    options.checkFreeSpace = true;
    // A limit of 0, as for an empty or missing archive whose QFileInfo size is 0, is raised to 1
    // byte, so maxTotalBytes is never zero.
    options.maxTotalBytes = std::max<qint64>(unpackLimit(QFileInfo(archivePath).size()), 1);
    const ZipExtractSummary summary = ZipExtractor::extract(archivePath, destinationPath, options);
    // Skipped entries do not fail the unpack; only their count is logged.
    if (!summary.skippedEntries.isEmpty())
        qDebug().noquote() << "[Archive] skipped" << summary.skippedEntries.size() << "unsafe entries";
}

QCoro::Task<bool> BookArchiveService::downloadAndExtractBookZip(
    HttpClient client, QString bookId, QString deviceId, std::function<void(double)> onProgress,
    QString userId, std::optional<CancelToken> cancelToken, FreeSpaceProbe freeSpace) {
    // Stays false when run throws, so the cleanup below runs on every failure, cancellation
    // included.
    bool ok = false;
    try {
        auto job = run(std::move(client), bookId, std::move(deviceId), std::move(onProgress),
                       std::move(userId), std::move(cancelToken), std::move(freeSpace));
        ok = co_await std::move(job);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Archive] download of" << bookId << "failed:" << e.what();
    }
    if (!ok) {
        // The code is checked again before it goes into a path, since the failure may have come
        // from an unusable code; an empty cache directory skips the removal.
        if (const QString base = BookCacheLocation::directory();
            !base.isEmpty() && BookCacheLocation::isBookCode(bookId))
            QFile::remove(base + QLatin1Char('/') + bookId + QStringLiteral(".zip"));
    }
    co_return ok;
}

QCoro::Task<bool> BookArchiveService::run(HttpClient client, QString bookId, QString deviceId,
                                          std::function<void(double)> onProgress, QString userId,
                                          std::optional<CancelToken> cancelToken, FreeSpaceProbe freeSpace) {
    // Empty when the cache directory is unusable or the code is not a book code; nothing is
    // downloaded then.
    const QString folder = BookCacheLocation::bookFolder(bookId).value_or(QString());
    if (folder.isEmpty())
        throw std::runtime_error("unusable book code");
    // The pin lasts until run returns or throws, across every await, so the cache limit cannot
    // evict the book mid-transfer.
    BookCachePins::Guard pin(bookId);

    auto estimating = estimateArchiveSize(client, bookId, userId, deviceId);
    const qint64 estimate = co_await std::move(estimating);
    // Worked: the default estimate of 36,700,160 bytes gives 80,740,352 bytes needed (77.0 MiB).
    const auto needed = static_cast<qint64>(std::floor(static_cast<double>(estimate) * 2.2));
    auto asking = freeSpace();
    const qint64 free = co_await std::move(asking);
    // A probe result of 0 or less is taken as unknown and skips the check. With 50 MiB free
    // against 77 MiB needed, the call throws the low-space message.
    if (free > 0 && free < needed)
        throw std::runtime_error(lowSpaceMessage(needed, free).toStdString());

    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the book folder");
    const QString archivePath =
        BookCacheLocation::directory() + QLatin1Char('/') + bookId + QStringLiteral(".zip");
    RequestOptions options;
    options.maxBytes = DownloadLimits::kArchive;
    if (cancelToken)
        options.cancelToken = *cancelToken;
    // Reports received/total as a fraction; transfers with no known total report nothing.
    DownloadProgress progress = [onProgress](qint64 received, qint64 total) {
        if (onProgress && total > 0)
            onProgress(static_cast<double>(received) / static_cast<double>(total));
    };
    bool fallBack = false;
    try {
        auto transfer =
            client.download(BookContentUrls::preparedArchiveUrl(bookId), archivePath, progress, options);
        co_await std::move(transfer);
    } catch (const HttpException& e) {
        QFile::remove(archivePath);
        if (e.type() == HttpErrorType::Cancel)
            throw;
        qDebug().noquote() << "[Archive] prepared archive of" << bookId << "unavailable:" << e.what();
        fallBack = true;
    }
    // The fallback's own failure is not caught here; it reaches downloadAndExtractBookZip, which
    // removes the archive.
    if (fallBack) {
        auto transfer = client.download(BookContentUrls::onDemandArchiveUrl(bookId, userId, deviceId),
                                        archivePath, progress, options);
        co_await std::move(transfer);
    }

    // A missing file, or one of 99 bytes or fewer, counts as a failed download.
    if (!(QFileInfo(archivePath).isFile() && QFileInfo(archivePath).size() > 99))
        throw std::runtime_error(QStringLiteral("ดาวน์โหลดไฟล์ ZIP ล้มเหลว หรือได้ไฟล์เปล่ากลับมา").toStdString());
    // Copies of both paths go to the worker; the archive is removed only after the awaited unpack
    // has finished.
    auto unpack = [archivePath, folder] { extractZip(archivePath, folder); };
    auto unpacking = runInWorker(std::move(unpack));
    co_await std::move(unpacking);
    // Reached only after a successful unpack; on failure the wrapper removes the archive instead.
    QFile::remove(archivePath);
    co_return true;
}

} // namespace lumaret
