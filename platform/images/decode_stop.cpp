/*
 * Keeps a mutex-guarded set of every DecodeStop alive: make() adds each new stop, the destructor
 * removes it, and raiseAll() raises every member under the same lock, so a stop being destroyed is
 * never raised.
 */
#include "platform/images/decode_stop.h"

#include <mutex>
#include <unordered_set>

namespace lumaret {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<DecodeStop*> alive;
};

Registry& registry() {
    // Never destroyed: a worker may still drop its stop while the process exits.
    static auto* held = new Registry;
    return *held;
}

} // namespace

std::shared_ptr<DecodeStop> DecodeStop::make() {
    // Plain new rather than make_shared, since the constructor is private.
    std::shared_ptr<DecodeStop> stop(new DecodeStop);
    Registry& r = registry();
    const std::scoped_lock lock(r.mutex);
    r.alive.insert(stop.get());
    return stop;
}

DecodeStop::~DecodeStop() {
    Registry& r = registry();
    const std::scoped_lock lock(r.mutex);
    r.alive.erase(this);
}

int DecodeStop::raiseAll() {
    Registry& r = registry();
    const std::scoped_lock lock(r.mutex);
    for (DecodeStop* stop : r.alive)
        stop->raise();
    return static_cast<int>(r.alive.size());
}

} // namespace lumaret
