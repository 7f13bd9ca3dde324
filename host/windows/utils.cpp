/*
 * Console and text helpers for the Windows host. OpenDebugConsole gives a process without a
 * console its own console and points the C and C++ output streams at it. CommandLineArgumentsUtf8
 * splits the wide command line and converts each argument with WideToUtf8, which does a strict
 * two-pass conversion from UTF-16 to UTF-8.
 */
#include "utils.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <iostream>

#include "lumaret/engine.h"

namespace lumaret {
namespace {

// Reopens one standard stream on the console; when that fails, the descriptor becomes a
// duplicate of standard output so that writes to it still reach somewhere.
void ReopenOnConsole(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
        _dup2(_fileno(stdout), descriptor);
    }
}

} // namespace

void OpenDebugConsole() {
    // AllocConsole fails when the process already has a console; in that case the streams are left
    // as they are.
    if (!::AllocConsole()) {
        return;
    }
    ReopenOnConsole(stdout, 1);
    ReopenOnConsole(stderr, 2);
    // Runs after both reopens so that the C++ streams follow the reopened C streams.
    std::ios::sync_with_stdio();
    LumaretResyncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return {};
    }
    std::vector<std::string> arguments;
    // The first entry is the program itself.
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(WideToUtf8(argv[i]));
    }
    ::LocalFree(argv);
    return arguments;
}

std::string WideToUtf8(const wchar_t* utf16_string) {
    if (utf16_string == nullptr) {
        return {};
    }
    const size_t input_length = std::wcslen(utf16_string);
    if (input_length == 0) {
        return {};
    }
    // The conversion API takes an int length, so longer texts are refused rather than truncated.
    if (input_length > static_cast<size_t>(INT_MAX)) {
        return {};
    }
    const int length = static_cast<int>(input_length);
    // The first pass only asks for the byte count. Passing an explicit length leaves the
    // terminator out, so no trailing NUL is counted or written; e.g. L"héllo" is 5 UTF-16 units
    // and 6 UTF-8 bytes.
    const int target_length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, length,
                                                    nullptr, 0, nullptr, nullptr);
    if (target_length <= 0) {
        return {};
    }
    std::string utf8_string(static_cast<size_t>(target_length), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, length,
                                                utf8_string.data(), target_length, nullptr, nullptr);
    // A second pass that writes fewer bytes than were counted gives the empty text, not a partial
    // one.
    if (converted != target_length) {
        return {};
    }
    return utf8_string;
}

} // namespace lumaret
