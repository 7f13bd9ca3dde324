#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace lumaret {

// The product's settings: data/assets/settings.json beside the app module, with every key of the
// JSON file named in the environment variable LUMARET_SETTINGS (when set) taking precedence.
// Loaded on first use; a missing or malformed file is reported on the debug console and leaves
// the other file's values in force.
class AppSettings {
public:
    static const QJsonObject& values();
    static QJsonValue value(const QString& key);
    // The text under key; `fallback` when absent, not text or empty.
    static QString text(const QString& key, const QString& fallback = {});
    // The texts of the array under key (non-text items skipped); empty when absent.
    static QStringList list(const QString& key);
    // The shipped file: <application folder>/data/assets/settings.json.
    static QString shippedPath();
    // Reads both files again (tests change LUMARET_SETTINGS between cases).
    static void reload();
};

} // namespace lumaret
