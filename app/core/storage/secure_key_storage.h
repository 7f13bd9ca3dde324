#pragma once

#include "core/storage/secure_store.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

namespace lumaret {

// Removes the session's secure keys at logout and recovers from a damaged secure store.
class SecureKeyStorage {
public:
    // The keys a session leaves in the secure store.
    static const QStringList& authKeys();

    // store: nullptr uses the process-wide secure store.
    explicit SecureKeyStorage(std::shared_ptr<SecureStore> store = nullptr);

    QCoro::Task<SecureKeyStorage*> init();
    QCoro::Task<> clearOnLogout();
    // Deletes "secure_auth_token", "secure_refresh_token" and "secure_user_id", in this order,
    // checking after each delete that the key is gone (one retry). When a session key survives,
    // every entry of the store is wiped and checked again. Never throws: a key that survives all
    // that (a locked store) is logged with its name, never its value, and the sign-out recorded in
    // the preferences keeps the next start from taking it.
    QCoro::Task<> clearAuthTokens();

    // A platform exception whose message (lower-cased) names the keystore, decryption, encryption,
    // a cipher or padding: the store is damaged rather than busy or missing.
    static bool isKeystoreError(std::exception_ptr error);
    // A log line for a secure-store failure: its kind, code and message (no values).
    static QString describeError(std::exception_ptr error);

private:
    // These hold their own reference to the store: a logout still clearing keys when this object
    // is deleted (at exit, or when the registry is reset) finishes on a live store.
    static QCoro::Task<> clearAuthTokensOf(std::shared_ptr<SecureStore> store);
    // true when the key is verified gone.
    static QCoro::Task<bool> safeDelete(std::shared_ptr<SecureStore> store, QString key);
    static QCoro::Task<bool> isGone(std::shared_ptr<SecureStore> store, QString key);
    static QCoro::Task<> handleKeystoreError(std::shared_ptr<SecureStore> store);

    std::shared_ptr<SecureStore> _store;
};

} // namespace lumaret
