#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace lumaret::sample {

struct Order {
    int id = 0;                   // f01
    QString code;                 // f02
    int kind = 1;                 // f07
    int paymentStatus = 0;        // f23: 0 awaiting payment, 1 paid
    bool hasPaymentStatus = true; // an order of the fixture may come without f23
    QString statusText;
    std::vector<int> products;
};

struct ClaimCode {
    QString code;
    int kind = 2;
    QString statusText;
    std::vector<int> products;
};

enum class ClaimOutcome { Claimed, Unknown, AlreadyUsed };

// Orders and book claim codes from the fixture. A claim code can be used once; claims and
// processed orders live in memory for the run.
class OrderBook {
public:
    void load(const QJsonObject& fixture);

    // The look-up answer's items for a code: orders and claim codes whose code matches.
    QJsonArray lookUp(const QString& code) const;
    ClaimOutcome claim(const QString& code, std::vector<int>* products);
    std::optional<Order> order(int id) const;

private:
    mutable std::mutex _mutex;
    std::vector<Order> _orders;
    std::vector<ClaimCode> _claimCodes;
    std::set<QString> _usedCodes;
};

} // namespace lumaret::sample
