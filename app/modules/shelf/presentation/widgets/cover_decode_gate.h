#pragma once

#include <QQueue>

#include <functional>

namespace lumaret {

// Lets the shelf tiles decode their covers from the book cache a few at a time: at most one less
// than the image loader's decoding threads, so a core always stays free for the scroll step's
// painting instead of every core decoding covers while the step waits for its turn.
class CoverDecodeGate {
public:
    // `start` runs once a place is free; it answers whether it took the place (a tile that went
    // or loads something else no longer needs it). One that took it calls release() when done.
    static void enqueue(std::function<bool()> start);
    static void release();

    static int limit();
    static int running();
    static int waiting();

private:
    static void pump();
};

} // namespace lumaret
