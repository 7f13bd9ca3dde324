#pragma once

#include "encodable_value.h"
#include "method_call.h"
#include "method_envelope.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumaret {

// The standard method codec: values, method calls and reply envelopes as compact bytes.
// Every decode function throws DecodeError on malformed input (including trailing bytes) and
// never reads past the buffer; nesting deeper than kMaxDepth is refused.
class StandardCodec {
public:
    static constexpr int kMaxDepth = 64;

    static std::vector<uint8_t> encodeValue(const EncodableValue& value);
    static EncodableValue decodeValue(const uint8_t* data, size_t size);
    static EncodableValue decodeValue(const std::vector<uint8_t>& bytes) {
        return decodeValue(bytes.data(), bytes.size());
    }

    static std::vector<uint8_t> encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const uint8_t* data, size_t size);

    static std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue& value);
    static std::vector<uint8_t> encodeErrorEnvelope(const MethodError& error);
    static std::vector<uint8_t> encodeEnvelope(const MethodEnvelope& envelope);
    static MethodEnvelope decodeEnvelope(const uint8_t* data, size_t size);
};

} // namespace lumaret
