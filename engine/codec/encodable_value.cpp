/*
 * Gives EncodableValue a total order: compare answers -1, 0 or 1, first by which alternative each
 * value holds, then by the values themselves. Lists, maps and byte strings compare element by
 * element, and a prefix sorts first. Doubles use the IEEE total order.
 */
#include "encodable_value.h"

#include <compare>
#include <type_traits>

namespace lumaret {

namespace {

// Needs only operator<; it answers 0 when neither side is less.
template <class T> int compareScalars(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <class Range, class Compare>
int compareRanges(const Range& a, const Range& b, Compare compareItems) {
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        if (const int c = compareItems(*i, *j))
            return c;
    }
    // When one side runs out first it is the shorter prefix, so [1, 2] sorts before [1, 2, 3].
    if (i == a.end())
        return j == b.end() ? 0 : -1;
    return 1;
}

} // namespace

int EncodableValue::compare(const EncodableValue& lhs, const EncodableValue& rhs) {
    if (lhs.index() != rhs.index())
        return lhs.index() < rhs.index() ? -1 : 1;
    return std::visit(
        [&rhs](const auto& a) -> int {
            using T = std::decay_t<decltype(a)>;
            // The indices matched above, so rhs holds the same alternative T as a.
            const T& b = *rhs.getIf<T>();
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return compareRanges(a, b, &EncodableValue::compare);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return compareRanges(a, b, [](const auto& x, const auto& y) {
                    // The value is looked at only when the keys are equal.
                    if (const int c = EncodableValue::compare(x.first, y.first))
                        return c;
                    return EncodableValue::compare(x.second, y.second);
                });
            } else if constexpr (std::is_same_v<T, double>) {
                // IEEE total order (-NaN, -inf, ..., -0, +0, ..., +inf, NaN): with '<' a NaN key
                // would be equal to every number and swallow its neighbours in a map.
                const std::strong_ordering order = std::strong_order(a, b);
                return order < 0 ? -1 : (order > 0 ? 1 : 0);
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                return compareRanges(a, b, [](uint8_t x, uint8_t y) { return compareScalars(x, y); });
            } else {
                return compareScalars(a, b);
            }
        },
        lhs.variant());
}

} // namespace lumaret
