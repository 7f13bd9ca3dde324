/*
 * Reads the product settings once into a function-local cache and answers key lookups from it.
 * load() starts from the shipped file and lays each top-level key of the LUMARET_SETTINGS file
 * over it. reload() rebuilds the cache the same way.
 */
#include "core/constants/app_settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace lumaret {

namespace {

// Empty until the first values() call. It is a std::optional so that a loaded but empty object can
// be told apart from not loaded yet.
std::optional<QJsonObject>& loaded() {
    static std::optional<QJsonObject> settings;
    return settings;
}

// Any failure yields an empty object, so a bad file contributes no keys instead of stopping
// start-up.
QJsonObject readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "settings: cannot read" << path << '-' << file.errorString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << "settings:" << path << "is not a JSON object -" << error.errorString();
        return {};
    }
    return document.object();
}

QJsonObject load() {
    QJsonObject settings = readObject(AppSettings::shippedPath());
    const QString overridePath = qEnvironmentVariable("LUMARET_SETTINGS");
    if (!overridePath.isEmpty()) {
        const QJsonObject overrides = readObject(overridePath);
        // Replacement is per top-level key: an override holding an object replaces the shipped
        // object whole, not field by field.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            settings.insert(it.key(), it.value());
    }
    return settings;
}

} // namespace

const QJsonObject& AppSettings::values() {
    if (!loaded())
        loaded() = load();
    return *loaded();
}

QJsonValue AppSettings::value(const QString& key) {
    return values().value(key);
}

QString AppSettings::text(const QString& key, const QString& fallback) {
    const QJsonValue entry = value(key);
    return entry.isString() && !entry.toString().isEmpty() ? entry.toString() : fallback;
}

QStringList AppSettings::list(const QString& key) {
    QStringList out;
    for (const QJsonValue& item : value(key).toArray())
        if (item.isString())
            out.append(item.toString());
    return out;
}

QString AppSettings::shippedPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/settings.json");
}

void AppSettings::reload() {
    loaded() = load();
}

} // namespace lumaret
