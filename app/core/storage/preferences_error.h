#pragma once

#include <stdexcept>

namespace lumaret {

// The preferences file could not be opened or did not accept a write (read-only or full disk).
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace lumaret
