#pragma once

#include <QtGlobal>

class QThreadPool;

namespace lumaret {

// How the image decodes end with the program. Quitting raises every decode's stop and waits a
// bounded time for the decode threads; a decode still running after that is inside a decoder's
// last pass, which reads no data and so never sees its stop, and is left to run out with the
// process. Nothing it uses is taken down under it: the decode threads are never destroyed (their
// pool would wait for it), the code it runs (this library and the image plug-ins) stays loaded,
// and once it ends it reports to no one, its thread waiting for the process to end. Work that
// starts after quitting began ends at once without touching a decoder. Thread-safe.
class DecodeShutdown {
public:
    // What quitting waits for the decodes at most; the rest of the exit takes far less.
    static constexpr int kWaitMs = 1000;

    // Raises every stop and waits up to `waitMs` for `threads` to be idle; answers whether they
    // were. Once it has answered false, decodes still running are left to the process's end.
    static bool end(QThreadPool& threads, int waitMs = kWaitMs);
    // Arms end() for the program's exit, before what the decodes use is destroyed. Called once
    // with the decode threads when they are made.
    static void endAtExit(QThreadPool& threads);

    // Quitting has begun: decode work not yet started does not start.
    static bool ending();
    // Quitting stopped waiting while decodes still ran.
    static bool gaveUp();
    // Decodes inside a decoder right now.
    static int decoding();

    // Called by a decode thread between steps: after quitting gave up, it goes no further.
    static void stayIfGaveUp();

    // Counts a decode inside its decoder.
    class Decoding {
    public:
        Decoding();
        ~Decoding();
        Decoding(const Decoding&) = delete;
        Decoding& operator=(const Decoding&) = delete;
    };
};

} // namespace lumaret
