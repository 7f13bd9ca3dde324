#pragma once

#include <QString>

namespace lumaret::killtest {

// The work a kill interrupts, run in a child process through the product's own code: it prints
// "ready" once set up and one "ack <name>" line (flushed) for every step that has completed, so
// the driver knows what was promised before the kill.
class KillWorkload {
public:
    // Runs `scenario` ("queue", "unpack", "epub", "db") to its end; the exit code.
    static int run(const QString& scenario, const QString& book, int files);
    // What the app's next start does with what a killed run left: the warm-up sweep of the book
    // cache, and every database opened through its own class. 0 when all of it worked.
    static int nextStart();
};

} // namespace lumaret::killtest
