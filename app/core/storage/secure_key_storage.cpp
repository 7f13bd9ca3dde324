/*
 * Removes the three session keys from the secure store at logout and checks each removal by
 * reading the key back. safeDelete removes and re-reads one key up to twice, and wipes the whole
 * store through handleKeystoreError when a failure looks like a damaged keystore.
 * clearAuthTokensOf runs safeDelete over authKeys in order; when any key survives, it wipes once
 * more and only logs the keys still present. Every helper takes its own shared_ptr to the store,
 * so the coroutines never reach through this object.
 */
#include "core/storage/secure_key_storage.h"

#include "core/storage/storage_keys.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"
#include "platform/registry/registry.h"

#include <QDebug>

namespace lumaret {

// Built once, on first call; the list order is the order in which keys are deleted and checked.
const QStringList& SecureKeyStorage::authKeys() {
    static const QStringList keys{storage_keys::kSecureAuthToken, storage_keys::kSecureRefreshToken,
                                  storage_keys::kSecureUserId};
    return keys;
}

// After this, _store always holds a store: a null argument takes the process-wide client, which
// shared() creates when none exists.
SecureKeyStorage::SecureKeyStorage(std::shared_ptr<SecureStore> store) : _store(std::move(store)) {
    if (!_store)
        _store = SecureStore::shared();
}

// Nothing to prepare; it yields this so a caller can chain on the awaited pointer.
QCoro::Task<SecureKeyStorage*> SecureKeyStorage::init() {
    co_return this;
}

// The task is returned, not awaited here, so it runs only when the caller awaits it.
QCoro::Task<> SecureKeyStorage::clearOnLogout() {
    return clearAuthTokens();
}

// The exception is rethrown locally only to inspect its type. Only a PlatformException can match;
// for example, the message "Cipher failed" lowercases to contain "cipher" and returns true. A null
// pointer or any other type returns false.
bool SecureKeyStorage::isKeystoreError(std::exception_ptr error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const PlatformException& e) {
        const QString message = e.message().toLower();
        for (const char* word : {"keystore", "decrypt", "encrypt", "cipher", "padding"}) {
            if (message.contains(QLatin1String(word)))
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

// The four branches give: no error or an unknown type gives "unknown error"; a platform failure
// gives "code: message"; a missing plug-in gives a fixed text; a standard exception gives its
// what().
QString SecureKeyStorage::describeError(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const PlatformException& e) {
        return QStringLiteral("%1: %2").arg(e.code(), e.message());
    } catch (const MissingPluginException&) {
        return QStringLiteral("no secure-storage plug-in answers");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<bool> SecureKeyStorage::isGone(std::shared_ptr<SecureStore> store, QString key) {
    try {
        auto reading = store->read(key);
        const std::optional<QString> value = co_await std::move(reading);
        // An empty value counts as gone, the same as an absent one.
        co_return !value || value->isEmpty();
    } catch (...) {
        // Unreadable now does not mean gone: the next start might read it.
        co_return false;
    }
}

// Verification runs after every attempt, even when remove threw, because a remove that failed may
// still have deleted the key. For example, if the first remove throws "decrypt failed", the store
// is wiped, isGone is true, and the result is true after one attempt.
QCoro::Task<bool> SecureKeyStorage::safeDelete(std::shared_ptr<SecureStore> store, QString key) {
    // This holds the latest failure across attempts. It stays null only when both removes returned
    // but the key still reads.
    std::exception_ptr lastError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool keystoreError = false;
        try {
            auto removing = store->remove(key);
            co_await std::move(removing);
        } catch (...) {
            lastError = std::current_exception();
            keystoreError = isKeystoreError(lastError);
        }
        // The wipe is awaited outside the catch block because C++ does not allow co_await inside
        // an exception handler.
        if (keystoreError) {
            auto wiping = handleKeystoreError(store);
            co_await std::move(wiping);
        }
        auto checking = isGone(store, key);
        if (co_await std::move(checking))
            co_return true;
    }
    // Only the key name and the error are logged, never the stored value.
    qWarning().noquote() << "[SecureKeyStorage] could not remove" << key << "from the secure store:"
                         << (lastError ? describeError(lastError) : QStringLiteral("it is still stored"));
    co_return false;
}

QCoro::Task<> SecureKeyStorage::handleKeystoreError(std::shared_ptr<SecureStore> store) {
    try {
        auto wiping = store->removeAll();
        co_await std::move(wiping);
    } catch (...) {
        qWarning().noquote() << "[SecureKeyStorage] wiping the secure store failed:"
                             << describeError(std::current_exception());
    }
}

QCoro::Task<> SecureKeyStorage::clearAuthTokens() {
    return clearAuthTokensOf(_store);
}

QCoro::Task<> SecureKeyStorage::clearAuthTokensOf(std::shared_ptr<SecureStore> store) {
    bool sessionLeft = false;
    // Every key is tried even after one fails, so a single stuck key does not leave the others in
    // place.
    for (const QString& key : authKeys()) {
        auto deleting = safeDelete(store, key);
        if (!co_await std::move(deleting))
            sessionLeft = true;
    }
    if (!sessionLeft)
        co_return;
    // A key survived its deletes: wipe the whole store, then look again.
    auto wiping = handleKeystoreError(store);
    co_await std::move(wiping);
    for (const QString& key : authKeys()) {
        auto checking = isGone(store, key);
        if (co_await std::move(checking))
            continue;
        // The sign-out holds all the same: the preferences recorded it, and the next start
        // deletes the key again instead of taking it.
        qWarning().noquote() << "[SecureKeyStorage]" << key
                             << "is still in the secure store after a full wipe";
    }
}

} // namespace lumaret
