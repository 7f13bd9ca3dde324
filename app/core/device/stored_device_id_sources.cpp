/*
 * Keeps the device id under one storage key in two places, the preferences store and a secure
 * store, each chosen at call time.
 */
#include "core/device/stored_device_id_sources.h"

#include "core/storage/app_prefs.h"
#include "core/storage/storage_keys.h"
#include "platform/registry/registry.h"

namespace lumaret {

StoredDeviceIdSources::StoredDeviceIdSources(std::shared_ptr<SecureStore> secure)
    : _secure(std::move(secure)) {}

// Uses the registered AppPrefs' store whenever one is registered, so a registration made after
// construction is picked up. Otherwise it opens a private store once and keeps it for later calls.
PreferencesStore& StoredDeviceIdSources::preferences() {
    if (Registry::instance().isRegistered<AppPrefs>())
        return registered<AppPrefs>().store();
    if (!_ownPreferences)
        _ownPreferences = PreferencesStore::open();
    return *_ownPreferences;
}

SecureStore& StoredDeviceIdSources::secure() {
    if (_secure)
        return *_secure;
    // Asked each time: start-up (or a test) may install the process-wide store later.
    _current = SecureStore::shared();
    return *_current;
}

QCoro::Task<std::optional<QString>> StoredDeviceIdSources::readPreference() {
    co_return preferences().text(storage_keys::kCustomUniqueDeviceId);
}

QCoro::Task<> StoredDeviceIdSources::writePreference(QString id) {
    co_await preferences().setValue(storage_keys::kCustomUniqueDeviceId, id);
}

QCoro::Task<std::optional<QString>> StoredDeviceIdSources::readSecure() {
    co_return co_await secure().read(storage_keys::kCustomUniqueDeviceId);
}

QCoro::Task<> StoredDeviceIdSources::writeSecure(QString id) {
    co_await secure().write(storage_keys::kCustomUniqueDeviceId, id);
}

QCoro::Task<> StoredDeviceIdSources::deleteSecure() {
    co_await secure().remove(storage_keys::kCustomUniqueDeviceId);
}

} // namespace lumaret
