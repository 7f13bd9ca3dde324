// Decoding never crashes, and whatever decodes survives encode → decode unchanged, with one
// canonical encoding (the input itself may use longer size forms or repeat map keys).
#include "codec/decode_error.h"
#include "codec/standard_codec.h"

#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>

using namespace lumaret;

namespace {

// Input that does not decode is not a failure. A decoded value must come back equal from its own
// encoding, and encoding it again must give the same bytes.
void checkValue(const uint8_t* data, size_t size) {
    EncodableValue first;
    try {
        first = StandardCodec::decodeValue(data, size);
    } catch (const DecodeError&) {
        return;
    }
    // The bytes compared later come from the encoder, never from the input, so inputs in longer
    // forms are not taken as faults.
    const std::vector<uint8_t> encoded = StandardCodec::encodeValue(first);
    const EncodableValue second = StandardCodec::decodeValue(encoded);
    FUZZ_CHECK(second == first, "a decoded value changes on its way through the encoder");
    FUZZ_CHECK(StandardCodec::encodeValue(second) == encoded, "a value has two encodings");
}

// Method and arguments are compared separately, since the whole MethodCall is not compared at
// once.
void checkMethodCall(const uint8_t* data, size_t size) {
    MethodCall first;
    try {
        first = StandardCodec::decodeMethodCall(data, size);
    } catch (const DecodeError&) {
        return;
    }
    const std::vector<uint8_t> encoded = StandardCodec::encodeMethodCall(first);
    const MethodCall second = StandardCodec::decodeMethodCall(encoded.data(), encoded.size());
    FUZZ_CHECK(second.method == first.method && second.arguments == first.arguments,
               "a decoded method call changes on its way through the encoder");
    FUZZ_CHECK(StandardCodec::encodeMethodCall(second) == encoded, "a method call has two encodings");
}

void checkEnvelope(const uint8_t* data, size_t size) {
    MethodEnvelope first;
    try {
        first = StandardCodec::decodeEnvelope(data, size);
    } catch (const DecodeError&) {
        return;
    }
    const std::vector<uint8_t> encoded = StandardCodec::encodeEnvelope(first);
    const MethodEnvelope second = StandardCodec::decodeEnvelope(encoded.data(), encoded.size());
    FUZZ_CHECK(second.success == first.success, "an envelope changes its kind");
    // Only the part matching the envelope's kind is compared; the other part is left unchecked.
    if (first.success) {
        FUZZ_CHECK(second.value == first.value, "a success envelope changes its value");
    } else {
        FUZZ_CHECK(second.error.code == first.error.code && second.error.message == first.error.message &&
                       second.error.details == first.error.details,
                   "an error envelope changes its error");
    }
    FUZZ_CHECK(StandardCodec::encodeEnvelope(second) == encoded, "an envelope has two encodings");
}

} // namespace

// The same bytes go to all three decoders, each checked on its own; 0 is the result libFuzzer
// expects from a run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkValue(data, size);
    checkMethodCall(data, size);
    checkEnvelope(data, size);
    return 0;
}
