#pragma once

#include "platform/http/cancel_token.h"
#include "platform/http/http_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lumaret {

// Downloads a whole book as one ZIP archive (the prepared archive, else the on-demand one) and
// unpacks it into the book's folder in a worker, streaming from the file. The unpacking refuses
// unsafe entry names and links, checks sizes against free space with a ratio cap, and goes
// through a staging folder, so a failed unpack adds nothing to the book.
class BookArchiveService {
public:
    static constexpr qint64 kDefaultEstimateBytes = 36'700'160;
    using FreeSpaceProbe = std::function<QCoro::Task<qint64>()>;

    // true on success, false on any failure; never throws.
    static QCoro::Task<bool> downloadAndExtractBookZip(HttpClient client, QString bookId, QString deviceId,
                                                       std::function<void(double)> onProgress, QString userId,
                                                       std::optional<CancelToken> cancelToken,
                                                       FreeSpaceProbe freeSpace);

    // The archive's size as the servers announce it (HEAD), else 35 MiB.
    static QCoro::Task<qint64> estimateArchiveSize(HttpClient client, QString bookId, QString userId,
                                                   QString deviceId);

    // The text of the low-space error for a needed and a free size in bytes.
    static QString lowSpaceMessage(qint64 neededBytes, qint64 freeBytes);

    // The most bytes an archive of this length may unpack to: its length times the extractor's
    // ratio cap, and never more than the whole cache is allowed to hold.
    static qint64 unpackLimit(qint64 archiveBytes);

    // Blocking: unpacks the archive file into the destination (run in a worker), writing at most
    // unpackLimit(archive length) bytes; throws ZipException when the archive would pass it.
    static void extractZip(const QString& archivePath, const QString& destinationPath);

private:
    static QCoro::Task<bool> run(HttpClient client, QString bookId, QString deviceId,
                                 std::function<void(double)> onProgress, QString userId,
                                 std::optional<CancelToken> cancelToken, FreeSpaceProbe freeSpace);
};

} // namespace lumaret
