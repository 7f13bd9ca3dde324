#pragma once

#include "core/device/device_id_sources.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

// Questions about the device: the installation id, memory and storage figures, free storage and
// whether the device is low-end. Nothing here fails: every answer has a fall-back.
class DeviceUtil {
public:
    DeviceUtil() = delete;

    // A lower-case version-4 UUID kept in the preferences and in the secure store (the secure copy
    // wins). Callers asking at the same time share one look-up, and the id found is remembered for
    // the run. When the preferences fail, "fallback_device_" + the time in ms (never stored).
    static QCoro::Task<QString> getDeviceId();
    // "ram" and "storage" as text ("N/A" when unknown); empty when the system did not answer in 3 s.
    static QCoro::Task<QMap<QString, QString>> getFullDeviceInfo();
    // Free storage in bytes; 0 when unknown.
    static QCoro::Task<qint64> getFreeStorageBytes();
    static QCoro::Task<bool> isLowEndDevice();

    // 16 bytes from the system's secure random generator, as a version-4 UUID text.
    static QString generateUUID();
    static QCoro::Task<QString> generateNewDeviceId();

    // The "free_storage" figure in gigabytes ("12.5 GB") as bytes; 0 when it does not parse.
    static qint64 parseFreeStorageBytes(const QVariant& freeStorage);

    // Replaces where the id is kept (tests) and forgets the remembered id; nullptr restores the
    // preferences file and the platform secure store.
    static void setIdSources(std::unique_ptr<DeviceIdSources> sources);

private:
    static QCoro::Task<QString> resolveDeviceId(DeviceIdSources& sources);
};

} // namespace lumaret
