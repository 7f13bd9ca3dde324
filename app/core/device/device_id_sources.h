#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumaret {

// Where the device id is kept: a copy in the preferences and one in the secure store. Each call
// throws when its store fails; the device id's decision handles every failure.
class DeviceIdSources {
public:
    virtual ~DeviceIdSources() = default;
    // Opens the preferences (throws when they cannot be opened) and reads the preference copy.
    virtual QCoro::Task<std::optional<QString>> readPreference() = 0;
    virtual QCoro::Task<> writePreference(QString id) = 0;
    virtual QCoro::Task<std::optional<QString>> readSecure() = 0;
    virtual QCoro::Task<> writeSecure(QString id) = 0;
    virtual QCoro::Task<> deleteSecure() = 0;
};

} // namespace lumaret
