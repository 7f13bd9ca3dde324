#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace lumaret {

// Numbers from the service where an id, a status or a count belongs. Such a number is a whole
// number of zero or more; a fraction, a negative or a text is an answer that cannot be read, never
// one to round or cut down to something the service did not say.
class StrictNumber {
public:
    // The largest integer a JSON number holds exactly.
    static constexpr qint64 kMaxExact = (qint64{1} << 53) - 1;

    // The value when it is a JSON number that is a whole number from 0 to `max`; nullopt for
    // anything else (a fraction, a negative, a larger number, a text, a boolean, null, absent).
    static std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 max = kMaxExact);
};

} // namespace lumaret
