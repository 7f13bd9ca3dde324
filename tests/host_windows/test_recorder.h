#ifndef LUMARET_TESTS_HOST_WINDOWS_TEST_RECORDER_H
#define LUMARET_TESTS_HOST_WINDOWS_TEST_RECORDER_H

#include <cstdint>
#include <string>

namespace lumaret::test {

// Appends one line per observed call to the file named by LUMARET_TEST_LOG, so that the test
// driver on the Linux side can read what the host program did. Every DLL of the test build
// writes through this; each line is appended and the file closed again, so the order of the
// lines is the order of the calls.
class TestRecorder {
public:
    static void Record(const std::string& line);

    // Helpers for the lines' fields.
    static std::string Hex(const std::string& bytes);
    static std::string Pointer(const void* pointer);
    static std::string Number(long long value);
};

} // namespace lumaret::test

#endif
