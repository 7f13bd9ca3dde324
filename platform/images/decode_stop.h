#pragma once

#include <atomic>
#include <memory>

namespace lumaret {

// Tells one image decode in flight to end: the decoder reads its data through a device that
// answers "no more data" once the stop is raised, so a decode ends at its next read instead of
// running to its last scan. Every stop alive is known, so quitting can raise them all at once
// and no thread is left decoding an image nobody will see. Thread-safe.
class DecodeStop {
public:
    static std::shared_ptr<DecodeStop> make();
    ~DecodeStop();
    DecodeStop(const DecodeStop&) = delete;
    DecodeStop& operator=(const DecodeStop&) = delete;

    void raise() { _raised.store(true, std::memory_order_relaxed); }
    bool raised() const { return _raised.load(std::memory_order_relaxed); }

    // Raises every stop alive (the decodes running or queued); answers how many.
    static int raiseAll();

private:
    DecodeStop() = default;
    std::atomic<bool> _raised{false};
};

} // namespace lumaret
