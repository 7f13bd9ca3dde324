#pragma once

#include <stdexcept>
#include <string>

namespace lumaret {

// Bytes that are not a well-formed message of the standard method codec.
class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& what) : std::runtime_error("malformed message: " + what) {}
};

} // namespace lumaret
