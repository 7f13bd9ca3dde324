#pragma once

#include "decode_error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace lumaret {

// Reads the codec's primitives from a borrowed buffer. Every read checks the remaining length
// first, so a truncated or lying message ends in DecodeError, never in a read past the end.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }

    void require(size_t n, const char* what) const {
        if (n > remaining())
            throw DecodeError(std::string(what) + " needs " + std::to_string(n) + " bytes, " +
                              std::to_string(remaining()) + " left");
    }
    uint8_t byte(const char* what) {
        require(1, what);
        return data_[pos_++];
    }
    template <class T> T le(const char* what) {
        require(sizeof(T), what);
        T value;
        std::memcpy(&value, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }
    const uint8_t* take(size_t n, const char* what) {
        require(n, what);
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    size_t size(const char* what) {
        const uint8_t first = byte(what);
        if (first < 254)
            return first;
        if (first == 254)
            return le<uint16_t>(what);
        return le<uint32_t>(what);
    }
    void align(size_t alignment, const char* what) {
        const size_t pad = (alignment - pos_ % alignment) % alignment;
        take(pad, what);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace lumaret
