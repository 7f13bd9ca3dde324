/*
 * Turns the configured Firebase options into the map the core channel expects, leaving out every
 * field that was not configured.
 */
#include "core/services/firebase_options.h"

#include "lumaret/plugins/firebase_core_channel.h"

namespace lumaret {

QVariantMap FirebaseOptions::toVariantMap() const {
    QVariantMap map;
    const auto add = [&map](const char* key, const QString& value) {
        // Empty fields are skipped, so options with only apiKey and appId set give a map of
        // exactly two entries.
        if (!value.isEmpty())
            map.insert(QString::fromLatin1(key), value);
    };
    add(firebase_core::kApiKey, apiKey);
    add(firebase_core::kAppIdKey, appId);
    add(firebase_core::kMessagingSenderIdKey, messagingSenderId);
    add(firebase_core::kProjectIdKey, projectId);
    add(firebase_core::kAuthDomainKey, authDomain);
    add(firebase_core::kStorageBucketKey, storageBucket);
    add(firebase_core::kMeasurementIdKey, measurementId);
    return map;
}

} // namespace lumaret
