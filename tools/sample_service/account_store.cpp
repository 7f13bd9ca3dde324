/*
 * Keeps the service's accounts in memory behind one mutex and writes the whole list to
 * accounts.json in the data folder after every change. open must run first: it sets the file path
 * and loads the file, or on first start builds accounts from the fixture, hashes their plain
 * passwords and saves them. It then sets the next id past the largest one seen. Every public
 * method takes the mutex, while byId and saveLocked assume the caller already holds it. A password
 * is checked by deriving a PBKDF2-SHA256 key from it and the stored salt and comparing that key
 * with the stored digest.
 */
#include "account_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace lumaret::sample {

namespace {
// The count is not saved with an account, so changing it makes every stored digest fail to match.
constexpr int kIterations = 2000;

QJsonArray idsToJson(const std::vector<int>& ids) {
    QJsonArray out;
    for (int id : ids)
        out.append(id);
    return out;
}

// Entries that are not numbers become 0 through toInt, and a missing key gives an empty list.
std::vector<int> idsFromJson(const QJsonValue& value) {
    std::vector<int> out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(v.toInt());
    return out;
}

bool contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

QByteArray AccountStore::derive(const QString& password, const QByteArray& salt) {
    // The same password and salt always give the same 32 bytes, which is what authenticate
    // compares against the stored digest.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kIterations, 32);
}

bool AccountStore::open(const QString& dataDir, const QJsonObject& fixture, QString* error) {
    std::lock_guard lock(_mutex);
    // Clearing the list makes a second open replace the accounts rather than append to them.
    _path = dataDir + QStringLiteral("/accounts.json");
    _accounts.clear();
    QFile file(_path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + _path;
            return false;
        }
        // Unparsable JSON gives an empty document, so the store opens empty without an error;
        // records that fromJson rejects are dropped one by one.
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        for (const QJsonValue& v : doc.object().value("accounts").toArray()) {
            if (auto account = fromJson(v.toObject()))
                _accounts.push_back(*account);
        }
    } else {
        // Fixture entries hold plain passwords, and each gets its own salt: a random 64-bit number
        // written in hex, at most 16 characters.
        for (const QJsonValue& v : fixture.value("accounts").toArray()) {
            const QJsonObject o = v.toObject();
            Account account;
            account.id = o.value("id").toInt();
            account.username = o.value("username").toString();
            account.email = o.value("email").toString();
            account.firstName = o.value("first_name").toString();
            account.lastName = o.value("last_name").toString();
            account.phone = o.value("phone").toString();
            account.owned = idsFromJson(o.value("owned"));
            account.shelf = idsFromJson(o.value("shelf"));
            account.salt = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
            account.digest = derive(o.value("password").toString(), account.salt);
            // The check runs after hashing, and one bad entry fails the whole open before anything
            // is saved.
            if (account.id <= 0 || account.username.isEmpty()) {
                *error = QStringLiteral("fixture account without id or username");
                return false;
            }
            _accounts.push_back(account);
        }
        // Saving at once makes later starts read the file instead, so edits to the fixture take
        // effect only once accounts.json is gone.
        saveLocked();
    }
    // Example: ids 3 and 7 give a next id of 8; with no accounts it stays at 1.
    for (const Account& a : _accounts)
        _nextId = std::max(_nextId, a.id + 1);
    return true;
}

std::optional<int> AccountStore::authenticate(const QString& login, const QString& password) const {
    std::lock_guard lock(_mutex);
    for (const Account& a : _accounts) {
        // The login must equal the user name exactly or the e-mail ignoring case; an empty stored
        // e-mail never matches, so accounts without one can be reached only by name.
        const bool named =
            a.username == login || (!a.email.isEmpty() && a.email.compare(login, Qt::CaseInsensitive) == 0);
        // The key is derived for each named candidate, so a login that matches several accounts is
        // tried against each in order until a digest agrees.
        if (named && derive(password, a.salt) == a.digest)
            return a.id;
    }
    return std::nullopt;
}

std::optional<Account> AccountStore::find(int id) const {
    std::lock_guard lock(_mutex);
    for (const Account& a : _accounts) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

std::optional<int> AccountStore::findByEmail(const QString& email) const {
    std::lock_guard lock(_mutex);
    for (const Account& a : _accounts) {
        if (!a.email.isEmpty() && a.email.compare(email, Qt::CaseInsensitive) == 0)
            return a.id;
    }
    return std::nullopt;
}

std::optional<int> AccountStore::create(const NewAccount& n, QString* error) {
    std::lock_guard lock(_mutex);
    // User names clash only on an exact, case-sensitive match, e-mails ignoring case; a blank new
    // e-mail is never compared, so any number of accounts may lack one.
    for (const Account& a : _accounts) {
        if (a.username == n.username) {
            *error = QStringLiteral("ชื่อผู้ใช้งานนี้ถูกใช้แล้ว");
            return std::nullopt;
        }
        if (!n.email.isEmpty() && a.email.compare(n.email, Qt::CaseInsensitive) == 0) {
            *error = QStringLiteral("อีเมลนี้ถูกใช้แล้ว");
            return std::nullopt;
        }
    }
    Account account;
    // The id is drawn only after both checks pass, so a refused registration uses up no id.
    account.id = _nextId++;
    account.username = n.username;
    account.email = n.email;
    account.firstName = n.firstName;
    account.lastName = n.lastName;
    account.phone = n.phone;
    account.salt = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    account.digest = derive(n.password, account.salt);
    _accounts.push_back(account);
    // saveLocked reports a failed write only on stderr, so the account stays in memory and its id
    // is returned even when the file was not written.
    saveLocked();
    return account.id;
}

bool AccountStore::setPassword(int id, const QString& password) {
    std::lock_guard lock(_mutex);
    Account* a = byId(id);
    if (!a)
        return false;
    // Each change draws a fresh salt, the same way create does.
    a->salt = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    a->digest = derive(password, a->salt);
    saveLocked();
    return true;
}

bool AccountStore::remove(int id) {
    std::lock_guard lock(_mutex);
    const auto it =
        std::find_if(_accounts.begin(), _accounts.end(), [id](const Account& a) { return a.id == id; });
    if (it == _accounts.end())
        return false;
    _accounts.erase(it);
    saveLocked();
    return true;
}

bool AccountStore::grant(int id, const std::vector<int>& productIds, bool shelve) {
    std::lock_guard lock(_mutex);
    Account* a = byId(id);
    if (!a)
        return false;
    // Ids already present are skipped, so granting 5, 5 and 9 to an account owning 9 adds 5 to
    // owned once; with shelve, the shelf skips ids in the same way.
    for (int pid : productIds) {
        if (!contains(a->owned, pid))
            a->owned.push_back(pid);
        if (shelve && !contains(a->shelf, pid))
            a->shelf.push_back(pid);
    }
    // The file is written even when no id was new.
    saveLocked();
    return true;
}

bool AccountStore::shelve(int id, int productId) {
    std::lock_guard lock(_mutex);
    Account* a = byId(id);
    // Only owned books can be shelved, and a book already on the shelf returns true without
    // writing the file.
    if (!a || !contains(a->owned, productId))
        return false;
    if (!contains(a->shelf, productId)) {
        a->shelf.push_back(productId);
        saveLocked();
    }
    return true;
}

QJsonObject AccountStore::profileJson(const Account& a) {
    // Id, user name, e-mail and first name each appear twice, under a coded key and a plain one;
    // last name and phone appear only under plain keys.
    return QJsonObject{
        {"f01", a.id},
        {"id", a.id},
        {"f02", a.username},
        {"username", a.username},
        {"f04", a.email},
        {"email", a.email},
        {"f05", a.firstName},
        {"first_name", a.firstName},
        {"last_name", a.lastName},
        {"phone", a.phone},
    };
}

// The pointer points into _accounts and stays valid only while the mutex is held and no account is
// added or erased.
Account* AccountStore::byId(int id) {
    for (Account& a : _accounts) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

// The digest is stored as hex and the salt as its own Latin-1 text; fromJson reverses both
// conversions.
QJsonObject AccountStore::toJson(const Account& a) {
    return QJsonObject{
        {"id", a.id},
        {"username", a.username},
        {"email", a.email},
        {"first_name", a.firstName},
        {"last_name", a.lastName},
        {"phone", a.phone},
        {"salt", QString::fromLatin1(a.salt)},
        {"pbkdf2_sha256", QString::fromLatin1(a.digest.toHex())},
        {"owned", idsToJson(a.owned)},
        {"shelf", idsToJson(a.shelf)},
    };
}

std::optional<Account> AccountStore::fromJson(const QJsonObject& o) {
    Account a;
    a.id = o.value("id").toInt();
    a.username = o.value("username").toString();
    a.email = o.value("email").toString();
    a.firstName = o.value("first_name").toString();
    a.lastName = o.value("last_name").toString();
    a.phone = o.value("phone").toString();
    a.salt = o.value("salt").toString().toLatin1();
    a.digest = QByteArray::fromHex(o.value("pbkdf2_sha256").toString().toLatin1());
    a.owned = idsFromJson(o.value("owned"));
    a.shelf = idsFromJson(o.value("shelf"));
    // A record without a positive id, a user name or a digest is rejected, and open then skips it.
    if (a.id <= 0 || a.username.isEmpty() || a.digest.isEmpty())
        return std::nullopt;
    return a;
}

void AccountStore::saveLocked() const {
    QJsonArray list;
    for (const Account& a : _accounts)
        list.append(toJson(a));
    // QSaveFile writes to a temporary file and replaces accounts.json only on commit, so a failed
    // write leaves the previous file whole.
    QSaveFile file(_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject{{"accounts", list}}).toJson());
        if (file.commit())
            return;
    }
    // Failures are only logged here; the calling method still returns its success value.
    std::fprintf(stderr, "lumaret-sample-service: the accounts could not be saved to %s: %s\n",
                 qPrintable(_path), qPrintable(file.errorString()));
}

} // namespace lumaret::sample
