#include "core/storage/secure_key_storage.h"

#include "core/storage/secure_storage_error.h"
#include "core/storage/storage_keys.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"
#include "platform/registry/registry.h"

#include <QDebug>

namespace lumaret {

const QStringList& SecureKeyStorage::authKeys() {
    static const QStringList keys{storage_keys::kSecureAuthToken, storage_keys::kSecureRefreshToken,
                                  storage_keys::kSecureUserId};
    return keys;
}

SecureKeyStorage::SecureKeyStorage(std::shared_ptr<SecureStore> store) : _store(std::move(store)) {
    if (!_store)
        _store = SecureStore::shared();
}

QCoro::Task<SecureKeyStorage*> SecureKeyStorage::init() {
    co_return this;
}

QCoro::Task<> SecureKeyStorage::clearOnLogout() {
    co_await clearAuthTokens();
}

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

QCoro::Task<bool> SecureKeyStorage::isGone(QString key) {
    try {
        const std::optional<QString> value = co_await _store->read(key);
        co_return !value || value->isEmpty();
    } catch (...) {
        // Unreadable now does not mean gone: the next start might read it.
        co_return false;
    }
}

QCoro::Task<bool> SecureKeyStorage::safeDelete(QString key) {
    std::exception_ptr lastError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool keystoreError = false;
        try {
            co_await _store->remove(key);
        } catch (...) {
            lastError = std::current_exception();
            keystoreError = isKeystoreError(lastError);
        }
        if (keystoreError)
            co_await handleKeystoreError();
        if (co_await isGone(key))
            co_return true;
    }
    qWarning().noquote() << "[SecureKeyStorage] could not remove" << key << "from the secure store:"
                         << (lastError ? describeError(lastError) : QStringLiteral("it is still stored"));
    co_return false;
}

QCoro::Task<> SecureKeyStorage::handleKeystoreError() {
    try {
        co_await _store->removeAll();
    } catch (...) {
        qWarning().noquote() << "[SecureKeyStorage] wiping the secure store failed:"
                             << describeError(std::current_exception());
    }
}

QCoro::Task<> SecureKeyStorage::clearAuthTokens() {
    bool sessionLeft = false;
    for (const QString& key : authKeys()) {
        if (!co_await safeDelete(key))
            sessionLeft = true;
    }
    if (!sessionLeft)
        co_return;
    // A key survived its deletes: wipe the whole store, then look again.
    co_await handleKeystoreError();
    for (const QString& key : authKeys()) {
        if (co_await isGone(key))
            continue;
        qWarning().noquote() << "[SecureKeyStorage]" << key
                             << "is still in the secure store after a full wipe";
        if (key == storage_keys::kSecureAuthToken)
            throw SecureStorageError("the signed-in session could not be removed from the secure store");
    }
}

} // namespace lumaret
