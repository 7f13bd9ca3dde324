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
    EncodableValue(bool v) : _value(v) {}
    EncodableValue(int32_t v) : _value(v) {}
    EncodableValue(int64_t v) : _value(v) {}
    EncodableValue(double v) : _value(v) {}
    EncodableValue(std::string v) : _value(std::move(v)) {}
    // A string literal must become text, not bool.
    EncodableValue(const char* v) : _value(std::string(v)) {}
    EncodableValue(EncodableBytes v) : _value(std::move(v)) {}
    EncodableValue(EncodableList v) : _value(std::move(v)) {}
    EncodableValue(EncodableMap v) : _value(std::move(v)) {}

    const Variant& variant() const { return _value; }
    Variant& variant() { return _value; }
    size_t index() const { return _value.index(); }
    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    template <class T> bool holds() const { return std::holds_alternative<T>(_value); }
    template <class T> const T* getIf() const { return std::get_if<T>(&_value); }
    template <class T> T* getIf() { return std::get_if<T>(&_value); }

    // A total order (by type, then by content) so values can be map keys. Doubles follow the IEEE
    // total order: every NaN equals only itself (bit for bit), and -0.0 comes before +0.0.
    static int compare(const EncodableValue& lhs, const EncodableValue& rhs);

    friend bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) {
        return compare(lhs, rhs) < 0;
    }
    friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
        return compare(lhs, rhs) == 0;
    }

private:
    Variant _value;
};

} // namespace lumaret
