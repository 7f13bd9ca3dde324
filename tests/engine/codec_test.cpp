/*
 * Tests StandardCodec's encoding and decoding of EncodableValue. It covers round trips of each
 * value type as a bare value, inside a method call and inside both envelope kinds, the order of
 * double map keys, the byte layout, and DecodeError on truncated or malformed input. A replacement
 * global operator new adds each request's size to a counter while a flag is on, so one test can
 * bound the heap memory the decoder asks for on a hostile input.
 */
#include "codec/decode_error.h"
#include "codec/standard_codec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

// Counts what the code under a test asks the heap for, so a test can bound the memory a hostile
// input makes the decoder take.
namespace {
// Turned on only around the code being measured, so gtest's own allocations elsewhere are not
// counted.
std::atomic<bool> countingAllocations{false};
std::atomic<size_t> requestedBytes{0};
} // namespace

// Counts the requested size, not the block actually handed out. A zero-byte request still gets a
// distinct non-null block, because malloc is asked for 1 byte, and a failed malloc throws
// bad_alloc as the language requires.
void* operator new(std::size_t size) {
    if (countingAllocations)
        requestedBytes += size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms are replaced so every block from the operator new above goes back through
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace lumaret {
namespace {

// One value that mixes a Thai text key, an integer key, a list holding null and false, a 64-bit
// integer, raw bytes and a negative double, for the round-trip and truncation tests.
EncodableValue nested() {
    EncodableMap inner{{EncodableValue("ชื่อ"), EncodableValue("หนังสือ 📚")},
                       {EncodableValue(int32_t(7)), EncodableList{EncodableValue(), EncodableValue(false)}}};
    return EncodableList{EncodableValue(int64_t(1) << 40), EncodableValue(inner),
                         EncodableValue(EncodableBytes{0, 1, 255}), EncodableValue(-0.5)};
}

struct RoundTripCase {
    const char* name;
    EncodableValue value;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The value must come back equal as a bare value, as method-call arguments, as a success result
// and as error details.
TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
    const auto& value = GetParam().value;
    const auto bytes = StandardCodec::encodeValue(value);
    EXPECT_EQ(StandardCodec::decodeValue(bytes), value);
    // The same value inside a method call and inside both envelope kinds.
    const auto call = StandardCodec::encodeMethodCall({"open", value});
    const MethodCall decoded = StandardCodec::decodeMethodCall(call.data(), call.size());
    EXPECT_EQ(decoded.method, "open");
    EXPECT_EQ(decoded.arguments, value);
    const auto ok = StandardCodec::encodeSuccessEnvelope(value);
    const MethodEnvelope success = StandardCodec::decodeEnvelope(ok.data(), ok.size());
    EXPECT_TRUE(success.success);
    EXPECT_EQ(success.value, value);
    const auto bad = StandardCodec::encodeErrorEnvelope({"E42", "ไม่พบ", value});
    const MethodEnvelope error = StandardCodec::decodeEnvelope(bad.data(), bad.size());
    ASSERT_FALSE(error.success);
    EXPECT_EQ(error.error.code, "E42");
    EXPECT_EQ(error.error.message, std::optional<std::string>("ไม่พบ"));
    EXPECT_EQ(error.error.details, value);
}

// The string lengths on either side of 254 and 65536 exercise the switch between size forms. The 1
// MiB byte array and the 300-item list check large sizes. The final lambda turns each case's name
// into its test name.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, CodecRoundTrip,
    ::testing::Values(RoundTripCase{"null", EncodableValue()}, RoundTripCase{"true", EncodableValue(true)},
                      RoundTripCase{"false", EncodableValue(false)},
                      RoundTripCase{"int32min", EncodableValue(std::numeric_limits<int32_t>::min())},
                      RoundTripCase{"int64max", EncodableValue(std::numeric_limits<int64_t>::max())},
                      RoundTripCase{"double", EncodableValue(3.141592653589793)},
                      RoundTripCase{"infinity", EncodableValue(std::numeric_limits<double>::infinity())},
                      RoundTripCase{"emptyString", EncodableValue(std::string())},
                      RoundTripCase{"thai", EncodableValue("ภาษาไทย")},
                      RoundTripCase{"string253", EncodableValue(std::string(253, 'a'))},
                      RoundTripCase{"string254", EncodableValue(std::string(254, 'b'))},
                      RoundTripCase{"string65535", EncodableValue(std::string(65535, 'c'))},
                      RoundTripCase{"string65536", EncodableValue(std::string(65536, 'd'))},
                      RoundTripCase{"bytes1MiB", EncodableValue(EncodableBytes(1 << 20, 0xAB))},
                      RoundTripCase{"emptyList", EncodableValue(EncodableList{})},
                      RoundTripCase{"emptyMap", EncodableValue(EncodableMap{})},
                      RoundTripCase{"longList",
                                    EncodableValue(EncodableList(300, EncodableValue(int32_t(1))))},
                      RoundTripCase{"nested", nested()}),
    [](const auto& info) { return std::string(info.param.name); });

// A NaN key compared equal to every number, so a decoded map kept one entry for all of them.
TEST(CodecMapKeys, NaNAndSignedZeroKeysKeepEveryEntry) {
    // All seven keys, including 0.0 against -0.0 and NaN against -NaN, are distinct under
    // EncodableValue's order, which the size check below confirms before encoding.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const EncodableMap map{
        {EncodableValue(1.0), EncodableValue("a")}, {EncodableValue(nan), EncodableValue("b")},
        {EncodableValue(2.0), EncodableValue("c")}, {EncodableValue(-0.0), EncodableValue("d")},
        {EncodableValue(0.0), EncodableValue("e")}, {EncodableValue(-nan), EncodableValue("f")},
        {EncodableValue(-inf), EncodableValue("g")}};
    ASSERT_EQ(map.size(), 7u);
    const auto bytes = StandardCodec::encodeValue(EncodableValue(map));
    // The byte after the map's type byte is its entry count.
    ASSERT_EQ(bytes[1], 7); // seven entries on the wire
    const EncodableValue decoded = StandardCodec::decodeValue(bytes);
    const auto* got = decoded.getIf<EncodableMap>();
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->size(), 7u);
    // at() throws if the key is absent, so each lookup shows that its entry survived decoding.
    EXPECT_EQ(got->at(EncodableValue(nan)), EncodableValue("b"));
    EXPECT_EQ(got->at(EncodableValue(1.0)), EncodableValue("a"));
    EXPECT_EQ(got->at(EncodableValue(2.0)), EncodableValue("c"));
    EXPECT_EQ(got->at(EncodableValue(-0.0)), EncodableValue("d"));
    EXPECT_EQ(got->at(EncodableValue(0.0)), EncodableValue("e"));
    EXPECT_EQ(decoded, EncodableValue(map));
}

// The order behind map keys must be a strict weak order over every double, NaN included.
TEST(CodecMapKeys, DoubleOrderIsTotal) {
    // Listed in the order compare() must give: -NaN first, NaN last, -0.0 before 0.0. Each of the
    // 81 pairs must compare as their positions do, which makes the order total and strict.
    const double values[] = {-std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(),
                             -1.5,
                             -0.0,
                             0.0,
                             std::numeric_limits<double>::denorm_min(),
                             1.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (size_t i = 0; i < std::size(values); ++i) {
        for (size_t j = 0; j < std::size(values); ++j) {
            const int c = EncodableValue::compare(EncodableValue(values[i]), EncodableValue(values[j]));
            EXPECT_EQ(c, i < j ? -1 : (i > j ? 1 : 0)) << i << " vs " << j;
        }
    }
}

TEST(CodecLayout, UsesTheStandardByteLayout) {
    // Type byte, compact size, and doubles aligned to 8 bytes from the start of the message.
    EXPECT_EQ(StandardCodec::encodeValue(EncodableValue("hi")), (std::vector<uint8_t>{7, 2, 'h', 'i'}));
    EXPECT_EQ(StandardCodec::encodeValue(EncodableValue(int32_t(-1))),
              (std::vector<uint8_t>{3, 0xff, 0xff, 0xff, 0xff}));
    // The list's type byte, its count and the element's type byte take three bytes. Padding then
    // fills up to offset 8, where the eight bytes of 1.0 end the message at 16.
    const auto list = StandardCodec::encodeValue(EncodableList{EncodableValue(1.0)});
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list[0], 12);
    EXPECT_EQ(list[2], 6);
    EXPECT_EQ(list[15], 0x3f); // 1.0 little-endian, starting at offset 8
    // A 300-character string no longer fits the one-byte size, so the marker 254 is followed by a
    // two-byte length.
    const auto big = StandardCodec::encodeValue(EncodableValue(std::string(300, 'x')));
    EXPECT_EQ((std::vector<uint8_t>(big.begin(), big.begin() + 4)),
              (std::vector<uint8_t>{7, 254, 0x2c, 0x01}));
}

// Lets the tables below mix values such as 255 with character literals and store them as bytes.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

enum class Kind { Value, Call, Envelope };

// The decoded result is thrown away: the cases only care whether decoding throws.
void decode(Kind kind, const std::vector<uint8_t>& bytes) {
    switch (kind) {
    case Kind::Value:
        StandardCodec::decodeValue(bytes.data(), bytes.size());
        break;
    case Kind::Call:
        StandardCodec::decodeMethodCall(bytes.data(), bytes.size());
        break;
    case Kind::Envelope:
        StandardCodec::decodeEnvelope(bytes.data(), bytes.size());
        break;
    }
}

// Every proper prefix, the empty one included, must throw DecodeError, and the complete message
// must not. The messages cover all three decoding entry points.
TEST(CodecMalformed, EveryTruncationOfValidMessagesIsADecodeError) {
    const struct {
        Kind kind;
        std::vector<uint8_t> bytes;
    } messages[] = {
        {Kind::Value, StandardCodec::encodeValue(nested())},
        {Kind::Call, StandardCodec::encodeMethodCall({"initializeApp", nested()})},
        {Kind::Envelope, StandardCodec::encodeSuccessEnvelope(nested())},
        {Kind::Envelope, StandardCodec::encodeErrorEnvelope({"code", "message", nested()})},
        {Kind::Value, StandardCodec::encodeValue(EncodableValue(std::string(70000, 'z')))},
    };
    for (const auto& m : messages) {
        for (size_t cut = 0; cut < m.bytes.size(); ++cut) {
            // A copy of exactly `cut` bytes, so a read past the end is seen by sanitizers.
            const std::vector<uint8_t> prefix(m.bytes.begin(), m.bytes.begin() + static_cast<long>(cut));
            EXPECT_THROW(decode(m.kind, prefix), DecodeError) << "cut at " << cut;
        }
        EXPECT_NO_THROW(decode(m.kind, m.bytes));
    }
}

// tooDeep opens kMaxDepth + 2 lists of one item each and ends with a null, so the nesting goes
// past the depth limit while every declared item is present.
TEST(CodecMalformed, BadInputTable) {
    std::vector<uint8_t> tooDeep;
    for (int i = 0; i <= StandardCodec::kMaxDepth + 1; ++i) {
        tooDeep.push_back(12);
        tooDeep.push_back(1);
    }
    tooDeep.push_back(0);
    const struct {
        const char* name;
        Kind kind;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown type byte", Kind::Value, bytesOf({99})},
        {"typed list type is not ours", Kind::Value, bytesOf({9, 0})},
        {"string longer than the buffer", Kind::Value, bytesOf({7, 10, 'a'})},
        {"32-bit size larger than the buffer", Kind::Value, bytesOf({8, 255, 0xff, 0xff, 0xff, 0x7f, 1})},
        {"list size larger than the buffer", Kind::Value, bytesOf({12, 255, 0, 0, 0, 1})},
        {"map size larger than the buffer", Kind::Value, bytesOf({13, 200, 0, 0})},
        {"too deep nesting", Kind::Value, tooDeep},
        {"trailing bytes", Kind::Value, bytesOf({0, 0})},
        {"empty", Kind::Value, {}},
        {"method name not text", Kind::Call, bytesOf({3, 1, 0, 0, 0, 0})},
        {"envelope kind unknown", Kind::Envelope, bytesOf({2, 0})},
        {"error code not text", Kind::Envelope, bytesOf({1, 0, 0, 0})},
        {"error message not text", Kind::Envelope, bytesOf({1, 7, 1, 'c', 1, 0})},
        {"empty envelope", Kind::Envelope, {}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(decode(c.kind, c.bytes), DecodeError) << c.name;
}

// Extra bytes after an error envelope, here a string, are accepted as a stack trace rather than
// treated as trailing bytes, and a missing message decodes as nullopt.
TEST(CodecMalformed, ErrorEnvelopeMayCarryAStackTrace) {
    auto bytes = StandardCodec::encodeErrorEnvelope({"c", std::nullopt, {}});
    bytes.insert(bytes.end(), {7, 2, 'a', 't'});
    const auto e = StandardCodec::decodeEnvelope(bytes.data(), bytes.size());
    EXPECT_FALSE(e.success);
    EXPECT_EQ(e.error.message, std::nullopt);
}

// Lists nested to the depth limit, each declaring as many items as bytes are left: no item is
// there, so decoding fails, and it must not first reserve room for every declared item at every
// level (tens of bytes per declared item, 64 times over).
TEST(CodecDecode, declaredListSizesDoNotReserveMemoryTheBytesCannotFill) {
    std::vector<uint8_t> bytes;
    const size_t size = 16 * 1024;
    // Each four-byte header is a list, marker 254 and a two-byte count equal to the bytes left
    // after it. The first header declares 16380 items, the next 16376, and so on. Whatever remains
    // is filled with 0xFF.
    while (bytes.size() + 4 < size) {
        const size_t left = size - bytes.size() - 4;
        bytes.insert(bytes.end(), {12, 254, uint8_t(left & 0xFF), uint8_t(left >> 8)});
    }
    bytes.resize(size, 0xFF);
    // Reset just before the decode, so only what is asked for during it is counted.
    requestedBytes = 0;
    countingAllocations = true;
    EXPECT_THROW(StandardCodec::decodeValue(bytes), DecodeError);
    countingAllocations = false;
    // The bound is 16 bytes of heap per input byte, 256 KiB in all.
    EXPECT_LT(requestedBytes.load(), 16 * size)
        << "bytes asked of the heap to decode a " << size << "-byte input";
}

} // namespace
} // namespace lumaret
