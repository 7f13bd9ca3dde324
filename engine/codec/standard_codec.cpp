/*
 * Encodes EncodableValue trees into the standard codec's bytes and decodes them back. It also
 * handles the two framings built on values: a method call (a name value, then an argument value)
 * and a reply envelope (a kind byte, then its payload). writeValue and readValue are the recursive
 * core, and the public functions wrap a ByteWriter or ByteReader around them. Every decoder starts
 * at depth 0 and ends with requireEnd, so leftover bytes after the expected values are refused
 * rather than ignored.
 */
#include "standard_codec.h"

#include "byte_reader.h"
#include "byte_writer.h"
#include "decode_error.h"

#include <algorithm>
#include <type_traits>

namespace lumaret {

namespace {

// Room reserved up front for a list's items; it grows from there as they decode.
constexpr size_t kListReserveAtMost = 16;

// The tag written before each value's payload; 5, 9, 10 and 11 have no entry here, so readValue
// throws on them as unknown type bytes.
enum TypeByte : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Writes one value as its type byte and payload; text, bytes, lists and maps write their count
// first, and lists and maps then write each item, or each key followed by its item, in this same
// form.
void writeValue(ByteWriter& w, const EncodableValue& value) {
    std::visit(
        [&w](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                w.byte(kNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                w.byte(v ? kTrue : kFalse);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                w.byte(kInt32);
                w.le(v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                w.byte(kInt64);
                w.le(v);
            } else if constexpr (std::is_same_v<T, double>) {
                w.byte(kFloat64);
                // Padding before the double's bytes; readValue makes the matching align(8) call,
                // and if the two sides disagreed every later value would be read from a shifted
                // offset.
                w.align(8);
                w.le(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                w.byte(kString);
                w.size(v.size());
                w.bytes(v.data(), v.size());
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                w.byte(kBytes);
                w.size(v.size());
                w.bytes(v.data(), v.size());
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                w.byte(kList);
                w.size(v.size());
                for (const auto& item : v)
                    writeValue(w, item);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                w.byte(kMap);
                w.size(v.size());
                // std::map iterates in compare order, so two maps with equal contents always
                // encode to the same bytes.
                for (const auto& [key, item] : v) {
                    writeValue(w, key);
                    writeValue(w, item);
                }
            }
        },
        value.variant());
}

// depth is 0 for the top value and grows by one per list or map level; with kMaxDepth 64, items 64
// levels down still decode and the 65th level throws, which bounds the recursion on hostile input.
EncodableValue readValue(ByteReader& r, int depth) {
    if (depth > StandardCodec::kMaxDepth)
        throw DecodeError("nesting deeper than " + std::to_string(StandardCodec::kMaxDepth));
    const uint8_t type = r.byte("type byte");
    switch (type) {
    case kNull:
        return EncodableValue();
    case kTrue:
        return EncodableValue(true);
    case kFalse:
        return EncodableValue(false);
    case kInt32:
        return EncodableValue(r.le<int32_t>("int32"));
    case kInt64:
        return EncodableValue(r.le<int64_t>("int64"));
    case kFloat64:
        r.align(8, "double alignment");
        return EncodableValue(r.le<double>("double"));
    case kString: {
        const size_t n = r.size("string size");
        const uint8_t* p = r.take(n, "string");
        return EncodableValue(std::string(reinterpret_cast<const char*>(p), n));
    }
    case kBytes: {
        const size_t n = r.size("byte array size");
        const uint8_t* p = r.take(n, "byte array");
        return EncodableValue(EncodableBytes(p, p + n));
    }
    case kList: {
        const size_t n = r.size("list size");
        r.require(n, "list items"); // each item takes at least one byte
        EncodableList list;
        // A declared size is a claim, not a fact: room for every declared item at every level of
        // nesting would take far more memory than the bytes could ever fill. The list grows
        // with the items that really decode.
        list.reserve(std::min<size_t>(n, kListReserveAtMost));
        for (size_t i = 0; i < n; ++i)
            list.push_back(readValue(r, depth + 1));
        return EncodableValue(std::move(list));
    }
    case kMap: {
        const size_t n = r.size("map size");
        // Each entry needs at least one byte for its key and one for its item, so with 9 bytes
        // left at most 4 entries can fit; a declared 5 throws before anything is decoded or
        // allocated.
        if (n > r.remaining() / 2)
            throw DecodeError("map of " + std::to_string(n) + " entries in " + std::to_string(r.remaining()) +
                              " bytes");
        EncodableMap map;
        for (size_t i = 0; i < n; ++i) {
            EncodableValue key = readValue(r, depth + 1);
            EncodableValue item = readValue(r, depth + 1);
            // A repeated key overwrites the earlier item, so the decoded map can hold fewer
            // entries than n and re-encodes with a smaller count.
            map.insert_or_assign(std::move(key), std::move(item));
        }
        return EncodableValue(std::move(map));
    }
    default:
        throw DecodeError("unknown type byte " + std::to_string(type));
    }
}

void requireEnd(const ByteReader& r, const char* what) {
    if (!r.atEnd())
        throw DecodeError(std::to_string(r.remaining()) + " trailing bytes after " + what);
}

// Reads one value that must be text or null; null becomes nullopt and any other type throws.
std::optional<std::string> readOptionalString(ByteReader& r, int depth, const char* what) {
    EncodableValue v = readValue(r, depth);
    if (v.isNull())
        return std::nullopt;
    if (const auto* s = v.getIf<std::string>())
        return *s;
    throw DecodeError(std::string(what) + " is neither text nor null");
}

} // namespace

std::vector<uint8_t> StandardCodec::encodeValue(const EncodableValue& value) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    writeValue(w, value);
    return out;
}

// Throws when bytes remain after the one value, for example two values sent back to back.
EncodableValue StandardCodec::decodeValue(const uint8_t* data, size_t size) {
    ByteReader r(data, size);
    EncodableValue v = readValue(r, 0);
    requireEnd(r, "value");
    return v;
}

std::vector<uint8_t> StandardCodec::encodeMethodCall(const MethodCall& call) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    writeValue(w, EncodableValue(call.method));
    writeValue(w, call.arguments);
    return out;
}

// The name is decoded as a general value and must turn out to be text.
MethodCall StandardCodec::decodeMethodCall(const uint8_t* data, size_t size) {
    ByteReader r(data, size);
    EncodableValue name = readValue(r, 0);
    auto* method = name.getIf<std::string>();
    if (!method)
        throw DecodeError("method name is not text");
    // The argument may be any value, null included.
    MethodCall call{std::move(*method), readValue(r, 0)};
    requireEnd(r, "method call");
    return call;
}

std::vector<uint8_t> StandardCodec::encodeSuccessEnvelope(const EncodableValue& value) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    // Kind byte 0 marks success; decodeEnvelope reads this byte first and dispatches on it.
    w.byte(0);
    writeValue(w, value);
    return out;
}

std::vector<uint8_t> StandardCodec::encodeErrorEnvelope(const MethodError& error) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.byte(1);
    writeValue(w, EncodableValue(error.code));
    // An absent message is written as null, which readOptionalString turns back into nullopt.
    writeValue(w, error.message ? EncodableValue(*error.message) : EncodableValue());
    writeValue(w, error.details);
    return out;
}

std::vector<uint8_t> StandardCodec::encodeEnvelope(const MethodEnvelope& envelope) {
    return envelope.success ? encodeSuccessEnvelope(envelope.value) : encodeErrorEnvelope(envelope.error);
}

MethodEnvelope StandardCodec::decodeEnvelope(const uint8_t* data, size_t size) {
    ByteReader r(data, size);
    const uint8_t kind = r.byte("envelope kind");
    if (kind == 0) {
        MethodEnvelope e = MethodEnvelope::ofSuccess(readValue(r, 0));
        requireEnd(r, "success envelope");
        return e;
    }
    if (kind != 1)
        throw DecodeError("unknown envelope kind " + std::to_string(kind));
    EncodableValue code = readValue(r, 0);
    auto* codeText = code.getIf<std::string>();
    if (!codeText)
        throw DecodeError("error code is not text");
    std::optional<std::string> message = readOptionalString(r, 0, "error message");
    EncodableValue details = readValue(r, 0);
    // Some senders add a stack trace as a fourth field.
    if (!r.atEnd())
        readOptionalString(r, 0, "error stack trace");
    requireEnd(r, "error envelope");
    return MethodEnvelope::ofError(std::move(*codeText), std::move(message), std::move(details));
}

} // namespace lumaret
