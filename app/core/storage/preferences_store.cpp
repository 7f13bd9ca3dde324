#include "core/storage/preferences_store.h"

#include "core/storage/preferences_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumaret {

QString PreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.ini");
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw PreferencesError("the preferences folder cannot be created");
    auto store = std::make_unique<PreferencesStore>(path);
    if (QSettings(path, QSettings::IniFormat).status() == QSettings::FormatError)
        store->setAside();
    store->load();
    return store;
}

void PreferencesStore::setAside() {
    // Never over an earlier damaged file: each one is kept for whoever looks into it.
    QString aside = _path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = _path + QStringLiteral(".damaged-%1").arg(n);
    if (!QFile::rename(_path, aside))
        throw PreferencesError("the damaged preferences file cannot be set aside");
    _setAside = aside;
}

PreferencesStore::PreferencesStore(QString path) : _path(std::move(path)) {}

void PreferencesStore::load() {
    QSettings settings(_path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw PreferencesError("the preferences file cannot be read");
    _values.clear();
    for (const QString& key : settings.allKeys())
        _values.insert(key, settings.value(key));
}

std::optional<QString> PreferencesStore::text(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return std::nullopt;
    return it->toString();
}

std::optional<bool> PreferencesStore::flag(const QString& key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return std::nullopt;
    if (it->typeId() == QMetaType::Bool)
        return it->toBool();
    return it->toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

void PreferencesStore::commit(const QString& key, const std::optional<QVariant>& value) {
    // A fresh QSettings per write: a write the file refused must not linger in a cached object
    // and reappear with the next successful one.
    QSettings settings(_path, QSettings::IniFormat);
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw PreferencesError("the preferences file did not accept the change of " + key.toStdString());
    if (value)
        _values.insert(key, *value);
    else
        _values.remove(key);
}

QCoro::Task<> PreferencesStore::setValue(QString key, QVariant value) {
    commit(key, value);
    co_return;
}

QCoro::Task<> PreferencesStore::remove(QString key) {
    commit(key, std::nullopt);
    co_return;
}

} // namespace lumaret
