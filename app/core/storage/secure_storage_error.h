#pragma once

#include <stdexcept>

namespace lumaret {

// The secure store still holds the session after every attempt to remove it.
class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace lumaret
