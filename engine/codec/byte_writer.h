#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumaret {

// Appends the codec's little-endian primitives to a growing buffer.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : _out(out) {}

    void byte(uint8_t b) { _out.push_back(b); }
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        _out.insert(_out.end(), p, p + size);
    }
    template <class T> void le(T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes(raw, sizeof(T)); // the targets we build for are little-endian
    }
    // Sizes below 254 take one byte; 254 announces 16 bits, 255 announces 32 bits.
    void size(size_t n) {
        if (n < 254) {
            byte(static_cast<uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            le(static_cast<uint16_t>(n));
        } else {
            byte(255);
            le(static_cast<uint32_t>(n));
        }
    }
    // Pads with zeros so the next field starts at a multiple of `alignment` from the start.
    void align(size_t alignment) {
        while (_out.size() % alignment != 0)
            byte(0);
    }

private:
    std::vector<uint8_t>& _out;
};

} // namespace lumaret
