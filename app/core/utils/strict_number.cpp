#include "core/utils/strict_number.h"

#include <algorithm>
#include <cmath>

namespace lumaret {

std::optional<qint64> StrictNumber::wholeNumber(const QJsonValue& value, qint64 max) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Compared as doubles first: a cast of an out-of-range double is undefined behaviour.
    if (!std::isfinite(number) || number < 0 || std::trunc(number) != number ||
        number > static_cast<double>(std::min(max, kMaxExact)))
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace lumaret
