#pragma once

#include <string>

namespace lumaret {

// The text of the last failed engine call on this thread, kept for LumaretEngineLastError().
class LastError {
public:
    static void set(std::string text);
    static void clear();
    static const char* text();
};

} // namespace lumaret
