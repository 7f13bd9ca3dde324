/*
 * Keeps one process-wide queue of cover-decode starters and a count of running ones. pump() starts
 * queued starters in order while the count is below limit(), and release() frees a place and posts
 * one pump to the event loop.
 */
#include "modules/shelf/presentation/widgets/cover_decode_gate.h"

#include "platform/images/network_image_loader.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace lumaret {

namespace {

struct GateState {
    QQueue<std::function<bool()>> waiting;
    int running = 0;
    bool pumpPosted = false;
};

GateState& state() {
    static GateState gate;
    return gate;
}

} // namespace

int CoverDecodeGate::limit() {
    // One place fewer than the decode pool's threads, but never below one: four threads give three
    // places, and one thread still gives one.
    return std::max(1, NetworkImageLoader::decodeThreads().maxThreadCount() - 1);
}

int CoverDecodeGate::running() {
    return state().running;
}

int CoverDecodeGate::waiting() {
    return static_cast<int>(state().waiting.size());
}

void CoverDecodeGate::enqueue(std::function<bool()> start) {
    state().waiting.enqueue(std::move(start));
    pump();
}

void CoverDecodeGate::release() {
    GateState& gate = state();
    gate.running = std::max(0, gate.running - 1);
    // The next decode starts from the event loop, not inside the one that just ended.
    if (gate.pumpPosted || gate.waiting.isEmpty())
        return;
    // pumpPosted makes several releases in one turn of the loop share a single posted pump.
    gate.pumpPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        state().pumpPosted = false;
        pump();
    });
}

void CoverDecodeGate::pump() {
    GateState& gate = state();
    while (gate.running < limit() && !gate.waiting.isEmpty()) {
        const std::function<bool()> start = gate.waiting.dequeue();
        ++gate.running;
        // A starter that declines gives its place back at once, so the loop goes on to the next
        // one.
        if (!start())
            --gate.running;
    }
}

} // namespace lumaret
