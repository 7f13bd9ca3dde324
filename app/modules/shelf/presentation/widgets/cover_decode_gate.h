#pragma once

#include <QQueue>

#include <functional>

namespace lumaret {

// Lets the shelf tiles decode their covers from the book cache a few at a time: at most one less
// than the workers, so a worker always stays free. Qt's raster painting hands the fills of a large
// area to those same workers and waits for them; with every worker busy on covers, a scroll step
// that is quick to paint would wait for the decodes.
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
