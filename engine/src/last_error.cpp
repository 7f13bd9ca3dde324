/*
 * Keeps one error string per thread, so failing calls on different threads do not overwrite each
 * other's text.
 */
#include "last_error.h"

#include <cstdio>

namespace lumaret {

namespace {
thread_local std::string lastErrorText;
}

void LastError::set(std::string text) {
    lastErrorText = std::move(text);
}
void LastError::clear() {
    lastErrorText.clear();
}
const char* LastError::text() {
    return lastErrorText.c_str();
}

} // namespace lumaret
