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
    ByteReader(const uint8_t* data, size_t size) : _data(data), _size(size) {}

    size_t remaining() const { return _size - _pos; }
    bool atEnd() const { return _pos == _size; }

    void require(size_t n, const char* what) const {
        if (n > remaining())
            throw DecodeError(std::string(what) + " needs " + std::to_string(n) + " bytes, " +
                              std::to_string(remaining()) + " left");
    }
    uint8_t byte(const char* what) {
        require(1, what);
        return _data[_pos++];
    }
    template <class T> T le(const char* what) {
        require(sizeof(T), what);
        T value;
        std::memcpy(&value, _data + _pos, sizeof(T));
        _pos += sizeof(T);
        return value;
    }
    const uint8_t* take(size_t n, const char* what) {
        require(n, what);
        const uint8_t* p = _data + _pos;
        _pos += n;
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
        const size_t pad = (alignment - _pos % alignment) % alignment;
        take(pad, what);
    }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
};

} // namespace lumaret
