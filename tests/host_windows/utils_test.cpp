// Unit checks of the host's text conversion, run under wine. Prints one line per failed case and
// exits non-zero when any fails.
#include <cstdio>
#include <string>

#include "utils.h"

namespace {

// One conversion case: its name for the failure line, the UTF-16 input (possibly null) and the
// exact UTF-8 bytes expected.
struct WideToUtf8Case {
    const char* name;
    const wchar_t* input;
    std::string expected;
};

} // namespace

int main() {
    // Lone surrogates cannot be written as universal character names in a wide literal, so these
    // inputs are spelled out as code units.
    static const wchar_t kUnpairedHigh[] = {0xD800, 0};
    static const wchar_t kUnpairedLow[] = {L'a', 0xDC00, L'b', 0};
    static const wchar_t kHighAtEnd[] = {L'a', L'b', 0xD83D, 0};
    static const wchar_t kPair[] = {0xD83D, 0xDE00, 0}; // U+1F600
    static const wchar_t kThai[] = {0x0E44, 0x0E17, 0x0E22, 0};

    // Each malformed input expects an empty result: the whole string is rejected, not just the bad
    // unit.
    const WideToUtf8Case cases[] = {
        {"null", nullptr, ""},
        {"empty", L"", ""},
        {"ascii with a space", L"a b", "a b"},
        {"thai", kThai, "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"},
        {"surrogate pair", kPair, "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate", kUnpairedHigh, ""},
        {"unpaired low surrogate inside", kUnpairedLow, ""},
        {"high surrogate at the end", kHighAtEnd, ""},
    };

    int failures = 0;
    for (const WideToUtf8Case& test_case : cases) {
        const std::string actual = lumaret::WideToUtf8(test_case.input);
        if (actual != test_case.expected) {
            // Only the byte counts are printed, not the bytes themselves.
            std::printf("FAIL WideToUtf8 %s: got %zu bytes, expected %zu\n", test_case.name, actual.size(),
                        test_case.expected.size());
            ++failures;
        }
    }
    std::printf("%d of %zu WideToUtf8 cases failed\n", failures, sizeof(cases) / sizeof(cases[0]));
    return failures == 0 ? 0 : 1;
}
