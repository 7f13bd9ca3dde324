#pragma once

#include <QJsonArray>
#include <QJsonValue>

namespace lumaret {

// The entries of a list answer: a bare JSON list, or an object's non-null "items", else its
// non-null "data"; anything else has no entries. "total" is the service's count of the user's
// entries (an integer, 0 when missing).
struct ListEnvelope {
    QJsonArray entries;
    int total = 0;
    // False when "total" is present but not a whole number (text, a fraction, null, ...): the
    // user's shelf answer is then unreadable as a whole.
    bool totalIsInteger = true;

    static ListEnvelope from(const QJsonValue& body);
};

} // namespace lumaret
