#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

namespace lumaret {

// A look-up item that cannot be read as an order (a list that is not one, a number that is not).
class OrderRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One item of the order look-up's "items": "f01" order id, "f02" order code, "f07" order kind,
// "f23" payment status (0 awaiting payment, 1 paid), "status_text". Read by the claim dialog and
// by the store's order activation.
class OrderRecord {
public:
    explicit OrderRecord(QJsonObject json) : _json(std::move(json)) {}

    const QJsonObject& json() const { return _json; }
    // "f01" as an integer; nullopt when missing or null. Throws OrderRecordError when it is not a
    // whole number of zero or more (a fraction or a negative is never cut down to another order).
    std::optional<int> id() const;
    // "f02" as text; nullopt when missing or null.
    std::optional<QString> code() const;
    // "f23" as an integer, 0 when missing. Throws OrderRecordError when it is not a whole number of
    // zero or more.
    int paymentStatus() const;
    QJsonValue kind() const { return _json.value(QStringLiteral("f07")); }
    QJsonValue statusText() const { return _json.value(QStringLiteral("status_text")); }

    // The item a scanned or typed code names: the first whose "f02" equals `code` or that has no
    // "f02"; nullopt when there is none. An absent or null list counts as empty. Throws
    // OrderRecordError when `items` is not a list or the chosen item is not an object.
    static std::optional<OrderRecord> firstFor(const QJsonValue& items, const QString& code);

private:
    QJsonObject _json;
};

} // namespace lumaret
