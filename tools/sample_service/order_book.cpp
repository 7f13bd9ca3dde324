/*
 * Holds the fixture's orders and claim codes behind one mutex and answers look-ups, one-time
 * claims and order fetches. load appends from the fixture's arrays, lookUp and order only read,
 * and claim records used codes in a set that lasts as long as the object.
 */
#include "order_book.h"

namespace lumaret::sample {

namespace {
// Non-numeric elements become 0, and a missing or non-array value gives an empty list.
std::vector<int> ids(const QJsonValue& value) {
    std::vector<int> out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(v.toInt());
    return out;
}
} // namespace

// Entries are appended, not replaced. Orders default f07 to 1 and claim codes to 2; an order
// without f23 gets paymentStatus 0 and hasPaymentStatus false.
void OrderBook::load(const QJsonObject& fixture) {
    std::lock_guard lock(_mutex);
    for (const QJsonValue& v : fixture.value("orders").toArray()) {
        const QJsonObject o = v.toObject();
        _orders.push_back(Order{o.value("f01").toInt(), o.value("f02").toString(), o.value("f07").toInt(1),
                                o.value("f23").toInt(), o.contains("f23"), o.value("status_text").toString(),
                                ids(o.value("products"))});
    }
    for (const QJsonValue& v : fixture.value("claim_codes").toArray()) {
        const QJsonObject o = v.toObject();
        _claimCodes.push_back(ClaimCode{o.value("code").toString(), o.value("f07").toInt(2),
                                        o.value("status_text").toString(), ids(o.value("products"))});
    }
}

QJsonArray OrderBook::lookUp(const QString& code) const {
    std::lock_guard lock(_mutex);
    QJsonArray items;
    // A blank code returns nothing rather than matching entries whose code is empty.
    if (code.isEmpty())
        return items;
    for (const Order& o : _orders) {
        // Matching ignores case, so ab12 finds AB12.
        if (o.code.compare(code, Qt::CaseInsensitive) != 0)
            continue;
        QJsonObject item{{"f01", o.id}, {"f02", o.code}, {"f07", o.kind}, {"status_text", o.statusText}};
        if (o.hasPaymentStatus)
            item.insert("f23", o.paymentStatus);
        items.append(item);
    }
    for (std::size_t i = 0; i < _claimCodes.size(); ++i) {
        const ClaimCode& c = _claimCodes[i];
        if (c.code.compare(code, Qt::CaseInsensitive) == 0)
            items.append(QJsonObject{{"f01", 9000 + static_cast<int>(i)},
                                     {"f02", c.code},
                                     {"f07", c.kind},
                                     {"f23", 1},
                                     {"status_text", c.statusText}});
    }
    return items;
}

ClaimOutcome OrderBook::claim(const QString& code, std::vector<int>* products) {
    std::lock_guard lock(_mutex);
    for (const ClaimCode& c : _claimCodes) {
        if (c.code.compare(code, Qt::CaseInsensitive) != 0)
            continue;
        // The set stores the fixture's spelling, so ab12 claimed after AB12 still gets
        // AlreadyUsed.
        if (_usedCodes.contains(c.code))
            return ClaimOutcome::AlreadyUsed;
        _usedCodes.insert(c.code);
        *products = c.products;
        return ClaimOutcome::Claimed;
    }
    return ClaimOutcome::Unknown;
}

// Returns a copy that the caller reads outside the lock; if ids repeat, the first order wins.
std::optional<Order> OrderBook::order(int id) const {
    std::lock_guard lock(_mutex);
    for (const Order& o : _orders) {
        if (o.id == id)
            return o;
    }
    return std::nullopt;
}

} // namespace lumaret::sample
