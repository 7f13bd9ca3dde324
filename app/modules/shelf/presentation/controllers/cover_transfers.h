#pragma once

#include "modules/shelf/data/services/book_download_service.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumaret {

// The cover transfers of the shelf (queue and background pass): two of them never write the same
// cover file at once; a second request for a code waits until the first has ended and then asks
// the download service itself, which answers a cover now on disk at once. Shared by the
// controller's cover queue and cover pass through a shared pointer, so a transfer that outlives the
// controller still wakes its waiters.
class CoverTransfers {
public:
    // Watches the download service; a transfer asked for once it is gone fails.
    explicit CoverTransfers(BookDownloadService& downloads) : _downloads(&downloads) {}

    // Throws what downloadBookCover throws.
    static QCoro::Task<> download(std::shared_ptr<CoverTransfers> self, QString code, QString deviceId,
                                  std::function<void(double)> onProgress,
                                  std::optional<CancelToken> cancelToken = std::nullopt);

    bool isRunning(const QString& code) const { return _running.contains(code); }

private:
    struct Gate {
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct GateAwaiter {
        std::shared_ptr<Gate> gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    static void open(const std::shared_ptr<Gate>& gate);

    QPointer<BookDownloadService> _downloads;
    QHash<QString, std::shared_ptr<Gate>> _running;
};

} // namespace lumaret
