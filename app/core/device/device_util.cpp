/*
 * Resolves and caches the installation id, and reads device memory and storage figures through
 * SystemInfoClient. getDeviceId keeps the id and any running look-up in one function-local state,
 * so concurrent callers share one resolveDeviceId run. That run reconciles the preference and
 * secure copies through the current DeviceIdSources. The storage helpers turn the system's figures
 * into display text or a byte count.
 */
#include "core/device/device_util.h"

#include "core/device/stored_device_id_sources.h"
#include "core/device/system_info_client.h"
#include "platform/async/clock.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>

#include <qcoro/qcorofuture.h>

#include <array>
#include <cmath>

namespace lumaret {

namespace {
// remembered and pending are cleared whenever sources is replaced, so an id read from the old
// sources is never served for the new ones.
struct DeviceIdState {
    std::unique_ptr<DeviceIdSources> sources;
    std::optional<QString> remembered;
    std::optional<QFuture<QString>> pending;
};

DeviceIdState& state() {
    static DeviceIdState s;
    return s;
}

DeviceIdSources& sources() {
    DeviceIdState& s = state();
    if (!s.sources)
        s.sources = std::make_unique<StoredDeviceIdSources>();
    return *s.sources;
}

// An empty stored string counts as absent, so it is replaced rather than kept as an id.
bool present(const std::optional<QString>& v) {
    return v && !v->isEmpty();
}

const QString kFallbackPrefix = QStringLiteral("fallback_device_");
const QString kNotAvailable = QStringLiteral("N/A");

QString figure(const QVariantMap& figures, const char* key) {
    const QVariant v = figures.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull() ? v.toString() : kNotAvailable;
}
} // namespace

void DeviceUtil::setIdSources(std::unique_ptr<DeviceIdSources> replacement) {
    DeviceIdState& s = state();
    s.sources = std::move(replacement);
    s.remembered.reset();
    s.pending.reset();
}

QString DeviceUtil::generateUUID() {
    std::array<quint8, 16> bytes{};
    QRandomGenerator* random = QRandomGenerator::system();
    for (quint8& b : bytes)
        b = static_cast<quint8>(random->bounded(256));
    // Sets the version nibble to 4 and the variant bits to 10; for example, a random 0xA7 at byte
    // 6 becomes 0x47.
    bytes[6] = static_cast<quint8>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<quint8>((bytes[8] & 0x3F) | 0x80);
    QString text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 32 lower-case hex
        // digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(static_cast<uint>(bytes[static_cast<size_t>(i)]), 2, 16,
                                         QLatin1Char('0'));
    }
    return text;
}

QCoro::Task<QString> DeviceUtil::generateNewDeviceId() {
    co_return generateUUID();
}

QCoro::Task<QString> DeviceUtil::resolveDeviceId(DeviceIdSources& src) {
    try {
        const std::optional<QString> preference = co_await src.readPreference();
        std::optional<QString> secure;
        bool secureReadFailed = false;
        try {
            secure = co_await src.readSecure();
        } catch (...) {
            secureReadFailed = true;
        }
        if (secureReadFailed) {
            // An unreadable entry would fail every later read too: drop it and write it anew.
            try {
                co_await src.deleteSecure();
            } catch (...) {
            }
            secure.reset();
        }

        // Both present: the secure copy wins and the preference is rewritten to match; a failed
        // rewrite throws and yields the fall-back.
        if (present(preference) && present(secure)) {
            if (*preference != *secure)
                co_await src.writePreference(*secure);
            co_return *secure;
        }
        // Only the preference present: copy it to the secure store, but a failed secure write does
        // not stop the id being returned.
        if (present(preference)) {
            try {
                co_await src.writeSecure(*preference);
            } catch (...) {
            }
            co_return *preference;
        }
        if (present(secure)) {
            co_await src.writePreference(*secure);
            co_return *secure;
        }
        // Neither present: a new id must reach the preferences, or the fall-back is used; the
        // secure copy is best effort.
        const QString id = co_await generateNewDeviceId();
        co_await src.writePreference(id);
        try {
            co_await src.writeSecure(id);
        } catch (...) {
        }
        co_return id;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DeviceUtil] the device id cannot be kept:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[DeviceUtil] the device id cannot be kept";
    }
    // Reached only after a throw. The prefix lets getDeviceId recognise this id and not remember
    // it.
    co_return kFallbackPrefix + QString::number(Clock::current().nowMs());
}

QCoro::Task<QString> DeviceUtil::getDeviceId() {
    DeviceIdState& s = state();
    if (s.remembered) {
        // GCC 12 moves from the operand of co_return even when it names a member: hand back a copy.
        const QString remembered = *s.remembered;
        co_return remembered;
    }
    if (s.pending) {
        // A look-up is already running: share its answer, so one installation never gets two ids.
        QFuture<QString> shared = *s.pending;
        co_return co_await shared;
    }
    // Callers arriving while this runs await this promise's future. resolveDeviceId catches
    // everything, so the promise always receives a result.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    s.pending = promise->future();
    const QString id = co_await resolveDeviceId(sources());
    // The fall-back is not kept, so a later call may still find the real id.
    if (!id.startsWith(kFallbackPrefix))
        state().remembered = id;
    // Clearing pending before publishing lets the next call start afresh; callers already waiting
    // hold their own copy of the future.
    state().pending.reset();
    promise->addResult(id);
    promise->finish();
    co_return id;
}

qint64 DeviceUtil::parseFreeStorageBytes(const QVariant& freeStorage) {
    if (!freeStorage.isValid() || freeStorage.isNull())
        return 0;
    QString digits;
    for (const QChar c : freeStorage.toString()) {
        if (c.isDigit() || c == QLatin1Char('.'))
            digits += c;
    }
    bool ok = false;
    const double gigabytes = digits.toDouble(&ok);
    if (!ok || !std::isfinite(gigabytes) || gigabytes < 0)
        return 0;
    const double bytes = gigabytes * 1024.0 * 1024.0 * 1024.0;
    // Keeps the value below qint64's maximum (about 9.22e18) so the cast cannot overflow.
    if (bytes >= 9.0e18)
        return 0;
    return static_cast<qint64>(bytes);
}

QCoro::Task<QMap<QString, QString>> DeviceUtil::getFullDeviceInfo() {
    QMap<QString, QString> info;
    const SystemInfoClient::Answer answer = co_await SystemInfoClient::memoryInfo();
    switch (answer.outcome) {
    case SystemInfoClient::Outcome::Answered:
        info.insert(QStringLiteral("ram"), figure(answer.figures, "total_ram"));
        info.insert(QStringLiteral("storage"), figure(answer.figures, "free_storage") +
                                                   QStringLiteral(" / ") +
                                                   figure(answer.figures, "total_storage"));
        break;
    // A time-out leaves the map empty, unlike Failed, which fills both entries with "N/A".
    case SystemInfoClient::Outcome::TimedOut:
        break;
    case SystemInfoClient::Outcome::Failed:
        info.insert(QStringLiteral("ram"), kNotAvailable);
        info.insert(QStringLiteral("storage"), kNotAvailable);
        break;
    }
    co_return info;
}

QCoro::Task<qint64> DeviceUtil::getFreeStorageBytes() {
    const SystemInfoClient::Answer answer = co_await SystemInfoClient::memoryInfo();
    if (answer.outcome != SystemInfoClient::Outcome::Answered)
        co_return 0;
    co_return parseFreeStorageBytes(answer.figures.value(QStringLiteral("free_storage")));
}

QCoro::Task<bool> DeviceUtil::isLowEndDevice() {
    co_return false;
}

} // namespace lumaret
