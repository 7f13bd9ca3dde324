#pragma once

#include <QJsonObject>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace lumaret::sample {

// One account of the service. Passwords are kept only as salted PBKDF2 digests.
struct Account {
    int id = 0;
    QString username;
    QString email;
    QString firstName;
    QString lastName;
    QString phone;
    QByteArray salt;
    QByteArray digest;
    std::vector<int> owned; // product ids of the books the account owns, in purchase order
    std::vector<int> shelf; // product ids on the account's shelf, in shelving order
};

struct NewAccount {
    QString username;
    QString password;
    QString email;
    QString firstName;
    QString lastName;
    QString phone;
};

// The accounts: imported from the fixture on first start, then kept in the data folder
// ("accounts.json") so that registrations and shelf changes survive a restart.
class AccountStore {
public:
    // Loads DIR/accounts.json, or imports the fixture's "accounts" into it. False with a reason
    // when neither can be read.
    bool open(const QString& dataDir, const QJsonObject& fixture, QString* error);

    std::optional<int> authenticate(const QString& login, const QString& password) const;
    std::optional<Account> find(int id) const;
    std::optional<int> findByEmail(const QString& email) const;
    // The new account's id, or nullopt with a reason (user name or e-mail taken).
    std::optional<int> create(const NewAccount& account, QString* error);
    bool setPassword(int id, const QString& password);
    bool remove(int id);
    // Adds books to what the account owns (and, when `shelve`, to its shelf); false when the
    // account does not exist.
    bool grant(int id, const std::vector<int>& productIds, bool shelve);
    // Puts an owned book on the shelf; false when the account does not own it.
    bool shelve(int id, int productId);

    // The profile as the service answers it (the user record with coded keys).
    static QJsonObject profileJson(const Account& account);

private:
    static QByteArray derive(const QString& password, const QByteArray& salt);
    static QJsonObject toJson(const Account& account);
    static std::optional<Account> fromJson(const QJsonObject& json);
    Account* byId(int id);
    void saveLocked() const;

    mutable std::mutex _mutex;
    std::vector<Account> _accounts;
    QString _path;
    int _nextId = 1;
};

} // namespace lumaret::sample
