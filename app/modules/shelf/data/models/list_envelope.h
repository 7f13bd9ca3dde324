#pragma once

#include <QJsonArray>
#include <QJsonValue>

namespace lumaret {

// The entries of a list answer: a bare JSON list, or an object's non-null "items", else its
// non-null "data"; anything else has no entries. "total" is the service's count of the user's
// entries (an integer, 0 when missing or null).
struct ListEnvelope {
    QJsonArray entries;
    int total = 0;
    // False when "total" is present but not a whole number (text, a fraction, ...): the user's
    // shelf answer is then unreadable as a whole.
    bool totalIsInteger = true;
    // False when the body is neither a list nor an object (an HTML page, text), or when the
    // member the entries come from is not a list. The home lists show no entries then; the
    // user's shelf cannot trust such an answer.
    bool readable = true;

    static ListEnvelope from(const QJsonValue& body);
};

} // namespace lumaret
