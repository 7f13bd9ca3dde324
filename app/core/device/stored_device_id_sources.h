#pragma once

#include "core/device/device_id_sources.h"
#include "core/storage/preferences_store.h"
#include "core/storage/secure_store.h"

#include <memory>

namespace lumaret {

// The device id in the preferences file (the registered AppPrefs' store when there is one, so
// both see one loaded copy) and in the platform secure store.
class StoredDeviceIdSources : public DeviceIdSources {
public:
    // secure: nullptr uses the process-wide secure store.
    explicit StoredDeviceIdSources(std::shared_ptr<SecureStore> secure = nullptr);

    QCoro::Task<std::optional<QString>> readPreference() override;
    QCoro::Task<> writePreference(QString id) override;
    QCoro::Task<std::optional<QString>> readSecure() override;
    QCoro::Task<> writeSecure(QString id) override;
    QCoro::Task<> deleteSecure() override;

private:
    PreferencesStore& preferences();
    SecureStore& secure();

    std::shared_ptr<SecureStore> _secure;
    std::shared_ptr<SecureStore> _current;
    std::unique_ptr<PreferencesStore> _ownPreferences;
};

} // namespace lumaret
