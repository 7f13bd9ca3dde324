#pragma once

#include "platform/http/cancel_token.h"
#include "platform/http/http_client.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lumaret {

// Brings a book's cover ("tconfig.fcover") into its folder and remembers, for the run, which books
// have one. The cover is written under a temporary name and only a non-empty file becomes the
// cover; a failed attempt leaves nothing behind.
class BookCoverService {
public:
    static constexpr const char* kCoverFileName = "tconfig.fcover";
    using FreeSpaceProbe = std::function<QCoro::Task<qint64>()>;

    // Ends without a value; throws std::runtime_error on too little space or after three failed
    // attempts (waits of 4 s and 8 s between them); a cancelled transfer ends quietly.
    static QCoro::Task<> downloadBookCover(HttpClient client, QString bookId, QString deviceId,
                                           std::function<void(double)> onProgress,
                                           std::optional<CancelToken> cancelToken, FreeSpaceProbe freeSpace);

    // The codes known to have a cover on disk this run.
    static bool isCached(const QString& bookId);
    static void markCached(const QString& bookId);
    // An evicted book's cover is gone: it leaves the set.
    static void forget(const QString& bookId);
    static QSet<QString> cachedCovers();

    // For tests: forgets the remembered free-space answer.
    static void resetFreeSpaceMemo();

private:
    static QCoro::Task<bool> hasEnoughSpace(FreeSpaceProbe freeSpace);
};

} // namespace lumaret
