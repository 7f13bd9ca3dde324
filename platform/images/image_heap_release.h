#pragma once

namespace lumaret {

// Gives the heap's free memory back to the system (ImageBufferReuse::releaseKept) once a book's
// pages have been let go, on a worker thread, after the pages' last holders have let go too.
// A book opened meanwhile takes the release's place: it asks for the very memory the release
// would hand back, so the release is dropped and the next close asks again.
class ImageHeapRelease {
public:
    // How long after soon() the release runs: the pages' last holders (the reading page's
    // widgets, decodes finishing) let go within a few turns of the event loop.
    static constexpr int kSettleMs = 500;

    // ImageBufferReuse::releaseKept() on a worker thread kSettleMs (on Clock::current()) from now;
    // calls made while one is pending join it. Nothing to do, and nothing done, when the heap
    // settings were never taken. UI thread only.
    static void soon();
    // Drops the release still waiting for its time, if one is (a book opening). UI thread only.
    static void cancelPending();
    // Whether a release waits for its time (diagnostics and tests).
    static bool isPending();
};

} // namespace lumaret
