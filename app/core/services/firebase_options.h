#pragma once

#include <QString>
#include <QVariantMap>

namespace lumaret {

// The Firebase project's options (from the settings; empty where not configured).
struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;

    // The channel's options map: configured values only.
    QVariantMap toVariantMap() const;
};

} // namespace lumaret
