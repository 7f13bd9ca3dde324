/*
 * Appends each recorded line to the file named by LUMARET_TEST_LOG, opening and closing it on
 * every call, so no handle is kept between calls. When the variable is unset or the file cannot be
 * opened, the line is dropped silently. The helpers format pointers, numbers and hex text for
 * those lines.
 */
#include "test_recorder.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace lumaret::test {
namespace {

std::wstring LogPath() {
    // Called with no buffer, GetEnvironmentVariableW returns the size needed including the
    // terminator; the second call returns the count without it.
    const DWORD size = ::GetEnvironmentVariableW(L"LUMARET_TEST_LOG", nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::vector<wchar_t> buffer(size);
    const DWORD written = ::GetEnvironmentVariableW(L"LUMARET_TEST_LOG", buffer.data(), size);
    return std::wstring(buffer.data(), written);
}

} // namespace

void TestRecorder::Record(const std::string& line) {
    const std::wstring path = LogPath();
    if (path.empty()) {
        return;
    }
    // FILE_APPEND_DATA makes every write land at the end of the file, and OPEN_ALWAYS creates the
    // file on first use.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Each byte becomes two lowercase digits, high half first; for example "A\x01" gives "hex:4101".
std::string TestRecorder::Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "hex:";
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::string TestRecorder::Pointer(const void* pointer) {
    // 32 bytes is enough for "0x", 16 hex digits and the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return buffer;
}

std::string TestRecorder::Number(long long value) {
    return std::to_string(value);
}

} // namespace lumaret::test
