#pragma once

#include "platform/images/network_image_loader.h"

#include <QSemaphore>
#include <QThreadPool>

namespace lumaret::test {

// Holds every image decode thread until released, so that the decodes a test starts meanwhile
// wait in the queue.
class BusyDecodeThreads {
public:
    BusyDecodeThreads() {
        QThreadPool& pool = NetworkImageLoader::decodeThreads();
        _count = pool.maxThreadCount();
        for (int i = 0; i < _count; ++i)
            pool.start([this] {
                _started.release();
                _release.acquire();
            });
        _started.acquire(_count);
    }
    ~BusyDecodeThreads() { release(); }
    BusyDecodeThreads(const BusyDecodeThreads&) = delete;
    BusyDecodeThreads& operator=(const BusyDecodeThreads&) = delete;
    void release() {
        _release.release(_count);
        _count = 0;
    }

private:
    int _count = 0;
    QSemaphore _started;
    QSemaphore _release;
};

} // namespace lumaret::test
