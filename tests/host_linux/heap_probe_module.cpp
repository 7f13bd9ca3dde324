// A stand-in for the application code that looks at the heap of a thread it starts before any
// image work, as the application's database threads start: the host's main took the heap settings
// before, so the thread's page-sized block comes from the one main heap, neither from a mapping
// of its own nor from a heap of the thread's own. Prints what it saw and ends the program: 0 when
// all held, 2 when not, 77 when another allocator than glibc's (a sanitizer's) serves the program.
#include "tests/support/heap_probe.h"

#include <lumaret/engine.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <thread>

extern "C" LUMARET_EXPORT int lumaret_app_main(const LumaretAppContext*) {
    constexpr std::size_t kPage = std::size_t{1600} * 2263 * 4;
    lumaret::test::HeapService seen;
    std::thread early([&] { seen = lumaret::test::serviceOf(kPage); });
    early.join();
    const bool glibc = lumaret::test::glibcServesThisProgram();
    std::printf("heap probe: glibc serves %d, mapped %d, in the heap %d, in the main heap %d\n", glibc,
                seen.mapped, seen.inGlibcHeap, seen.belowBreak);
    std::fflush(stdout);
    int code = 2;
    if (!glibc)
        code = 77;
    else if (!seen.mapped && seen.inGlibcHeap && seen.belowBreak)
        code = 0;
    QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
    return 0;
}
