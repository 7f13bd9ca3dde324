#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace lumaret {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;
using EncodableBytes = std::vector<uint8_t>;

// One value of the standard method codec: null, bool, 32- and 64-bit integers, double, UTF-8
// text, bytes, a list of values or a map whose keys are values too.
//
// The variant is a member, not a base: the library's variant comparisons would otherwise be
// found for this self-containing type and recurse into themselves while being checked.
class EncodableValue {
public:
    using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, EncodableBytes,
                                 EncodableList, EncodableMap>;

    EncodableValue() = default;
    EncodableValue(std::monostate) {}
    EncodableValue(bool v) : value_(v) {}
    EncodableValue(int32_t v) : value_(v) {}
    EncodableValue(int64_t v) : value_(v) {}
    EncodableValue(double v) : value_(v) {}
    EncodableValue(std::string v) : value_(std::move(v)) {}
    // A string literal must become text, not bool.
    EncodableValue(const char* v) : value_(std::string(v)) {}
    EncodableValue(EncodableBytes v) : value_(std::move(v)) {}
    EncodableValue(EncodableList v) : value_(std::move(v)) {}
    EncodableValue(EncodableMap v) : value_(std::move(v)) {}

    const Variant& variant() const { return value_; }
    Variant& variant() { return value_; }
    size_t index() const { return value_.index(); }
    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    template <class T> bool holds() const { return std::holds_alternative<T>(value_); }
    template <class T> const T* getIf() const { return std::get_if<T>(&value_); }
    template <class T> T* getIf() { return std::get_if<T>(&value_); }

    // A total order (by type, then by content) so values can be map keys.
    static int compare(const EncodableValue& lhs, const EncodableValue& rhs);

    friend bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) { return compare(lhs, rhs) < 0; }
    friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) { return compare(lhs, rhs) == 0; }

private:
    Variant value_;
};

} // namespace lumaret
