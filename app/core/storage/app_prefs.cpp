/*
 * Keeps the app preferences in a PreferencesStore and the two tokens in a SecureStore. In-memory
 * copies of the tokens are loaded once by init, before the instance is registered. Loading
 * respects a recorded sign-out, wipes a secure store whose keystore fails, and moves tokens left
 * in the plain preferences into the secure store. A run-wide counter hands out session numbers at
 * construction, sign-in and sign-out, so that requests of different sessions can be told apart.
 */
#include "core/storage/app_prefs.h"

#include "core/storage/preferences_error.h"
#include "core/storage/secure_key_storage.h"
#include "core/storage/storage_keys.h"
#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QDebug>

#include <stdexcept>

namespace lumaret {

namespace {
// Absent and empty count alike, so an empty string never overwrites a stored URL and never starts
// a migration.
bool hasText(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

// Unique for the whole run, so that a session of preferences opened again (tests, a restart of
// the runner) never takes the number of an earlier one.
quint64 nextSessionId() {
    // A function-local static that starts at 0, so the first session is 1 and each later call adds
    // one.
    static quint64 last = 0;
    return ++last;
}
} // namespace

QCoro::Task<AppPrefs*> AppPrefs::init() {
    co_return co_await init(PreferencesStore::open(), SecureStore::shared());
}

QCoro::Task<AppPrefs*> AppPrefs::init(std::unique_ptr<PreferencesStore> store,
                                      std::shared_ptr<SecureStore> secure) {
    auto prefs = std::make_unique<AppPrefs>(std::move(store), std::move(secure));
    // Tokens load before registration, so no one reaches the instance without its copies; if
    // loading throws, the unique_ptr frees it and nothing is registered.
    co_await prefs->loadTokens();
    co_return Registry::instance().put<AppPrefs>(std::move(prefs));
}

AppPrefs::AppPrefs(std::unique_ptr<PreferencesStore> store, std::shared_ptr<SecureStore> secure)
    : _store(std::move(store)), _secure(std::move(secure)), _sessionId(nextSessionId()) {}

AppPrefs::~AppPrefs() = default;

QString AppPrefs::language() const {
    return _store->text(storage_keys::kSelectedLanguage).value_or(storage_keys::kDefaultLanguage);
}

QCoro::Task<> AppPrefs::setLanguage(QString language) {
    co_await _store->setValue(storage_keys::kSelectedLanguage, language);
}

QCoro::Task<> AppPrefs::setLoggedIn() {
    co_await _store->setValue(storage_keys::kIsLoggedIn, true);
}

std::optional<QString> AppPrefs::userJson() const {
    return _store->text(storage_keys::kUserData);
}

QCoro::Task<> AppPrefs::saveUser(QString json) {
    co_await _store->setValue(storage_keys::kUserData, json);
}

std::optional<QString> AppPrefs::baseUrlLumaret() const {
    return _store->text(storage_keys::kBaseUrlLumaret);
}

QCoro::Task<> AppPrefs::updateBaseUrls(std::optional<QString> lumaret, std::optional<QString> vorentix,
                                       std::optional<QString> quillon, std::optional<QString> tarvex,
                                       std::optional<QString> skelvar) {
    // Pairs each argument with its key, so the loop writes the values in argument order.
    const std::pair<const QString&, const std::optional<QString>&> urls[] = {
        {storage_keys::kBaseUrlLumaret, lumaret},
        {storage_keys::kBaseUrlVorentix, vorentix},
        {storage_keys::kBaseUrlQuillon, quillon},
        {storage_keys::kBaseUrlTarvex, tarvex},
        {storage_keys::kBaseUrlSkelvar, skelvar}};
    for (const auto& [key, value] : urls) {
        // Each write is awaited before the next; a write that throws leaves the later keys
        // unwritten.
        if (hasText(value))
            co_await _store->setValue(key, *value);
    }
}

std::optional<bool> AppPrefs::isVideoAutoplayEnabled() const {
    return _store->flag(storage_keys::kIsVideoAutoplayEnabled);
}

QCoro::Task<> AppPrefs::setIsVideoAutoplayEnabled(bool enabled) {
    co_await _store->setValue(storage_keys::kIsVideoAutoplayEnabled, enabled);
}

QString AppPrefs::epubCfi(const QString& bookCode) const {
    return _store->text(storage_keys::kEpubCfiPrefix + bookCode).value_or(QString());
}

QCoro::Task<> AppPrefs::setToken(QString token) {
    // The copy changes before the write is awaited, so token() already returns the new value while
    // the write is pending.
    _token = token;
    co_await _secure->write(storage_keys::kSecureAuthToken, token);
}

QCoro::Task<> AppPrefs::setRefreshToken(QString token) {
    _refreshToken = token;
    co_await _secure->write(storage_keys::kSecureRefreshToken, token);
}

void AppPrefs::beginSession() {
    _sessionId = nextSessionId();
}

QCoro::Task<> AppPrefs::clearSignedOut() {
    // Checked first, so a store without the flag is not written to.
    if (_store->contains(storage_keys::kSignedOut))
        co_await _store->remove(storage_keys::kSignedOut);
}

bool AppPrefs::isSignedOut() const {
    return _store->flag(storage_keys::kSignedOut).value_or(false);
}

QCoro::Task<> AppPrefs::clearAuth() {
    // The new session number comes first, so requests of the ended session are told apart even if
    // a later step throws.
    _sessionId = nextSessionId();
    _token.reset();
    _refreshToken.reset();
    // The sign-out flag is written before the removals, so a removal that throws still leaves the
    // session marked signed out, and loadTokens then skips the tokens.
    co_await _store->setValue(storage_keys::kSignedOut, true);
    co_await _store->remove(storage_keys::kLegacyAuthToken);
    co_await _store->remove(storage_keys::kLegacyRefreshToken);
    co_await _store->remove(storage_keys::kIsLoggedIn);
    co_await _store->remove(storage_keys::kUserData);
}

QCoro::Task<std::optional<QString>> AppPrefs::readSecureToken(QString key) {
    try {
        co_return co_await _secure->read(key);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The key name and the store's error only: never the value.
        qWarning().noquote() << "[AppPrefs] reading" << key
                             << "from the secure store failed:" << SecureKeyStorage::describeError(error);
        // Only a keystore error goes on to the wipe below; any other read failure just yields
        // nullopt for this key.
        if (!SecureKeyStorage::isKeystoreError(error))
            co_return std::nullopt;
    }
    // A damaged store cannot be read again: wipe it so that the next session starts clean.
    try {
        co_await _secure->removeAll();
    } catch (...) {
        qWarning().noquote() << "[AppPrefs] wiping the damaged secure store failed:"
                             << SecureKeyStorage::describeError(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> AppPrefs::migrateLegacyToken(QString preferenceKey, QString secureKey,
                                           std::optional<QString>& copy) {
    const std::optional<QString> legacy = _store->text(preferenceKey);
    // There is nothing to move when the preference is empty; a token already read from the secure
    // store wins over the legacy copy, which is then left in place.
    if (!hasText(legacy) || hasText(copy))
        co_return;
    // Set before the write, so this session keeps the token even if the secure write fails below.
    copy = legacy;
    try {
        co_await _secure->write(secureKey, *legacy);
    } catch (...) {
        // Keep the preference copy: dropping it before the secure store holds the value would
        // sign the user out for good. The move is tried again at the next start.
        qWarning().noquote() << "[AppPrefs] moving" << preferenceKey << "into the secure store failed:"
                             << SecureKeyStorage::describeError(std::current_exception());
        co_return;
    }
    try {
        // Removed only after the secure write succeeded; an exception other than PreferencesError
        // reaches the caller.
        co_await _store->remove(preferenceKey);
    } catch (const PreferencesError& e) {
        // The secure store has the value now; a stale copy left behind is read no more.
        qWarning().noquote() << "[AppPrefs] removing" << preferenceKey << "failed:" << e.what();
    }
}

QCoro::Task<> AppPrefs::forgetEndedSession() {
    // The sign-out may have met a locked store that kept the tokens: delete them now that it may
    // answer. Whatever it says, the tokens are not taken.
    for (const QString& key : {storage_keys::kSecureAuthToken, storage_keys::kSecureRefreshToken}) {
        try {
            auto removing = _secure->remove(key);
            co_await std::move(removing);
        } catch (...) {
            qWarning().noquote() << "[AppPrefs] deleting" << key << "of the ended session failed:"
                                 << SecureKeyStorage::describeError(std::current_exception());
        }
    }
}

QCoro::Task<> AppPrefs::loadTokens() {
    // After a sign-out no token is read: both copies stay nullopt and the secure entries are
    // deleted instead.
    if (isSignedOut()) {
        co_await forgetEndedSession();
        co_return;
    }
    // Secure values are read before migration, so migrateLegacyToken can tell whether the secure
    // store already held a token.
    _token = co_await readSecureToken(storage_keys::kSecureAuthToken);
    _refreshToken = co_await readSecureToken(storage_keys::kSecureRefreshToken);
    co_await migrateLegacyToken(storage_keys::kLegacyAuthToken, storage_keys::kSecureAuthToken, _token);
    co_await migrateLegacyToken(storage_keys::kLegacyRefreshToken, storage_keys::kSecureRefreshToken,
                                _refreshToken);
}

} // namespace lumaret
