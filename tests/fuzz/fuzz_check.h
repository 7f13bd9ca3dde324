#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant ends the process with its reason: libFuzzer keeps the input that did it, and
// the corpus replay test fails with the message in its output.
#define FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "invariant broken at %s:%d: %s (%s)\n", __FILE__, __LINE__, what,           \
                         #condition);                                                                        \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
