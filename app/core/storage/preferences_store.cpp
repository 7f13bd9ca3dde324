#include "core/storage/preferences_store.h"

#include "core/storage/preferences_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>

namespace lumaret {

namespace {
// Quietly: a name the folder cannot hold is not taken, and the rename then says why.
bool nameIsTaken(const QString& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path.toStdU16String()), error);
}
} // namespace

QString PreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.ini");
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw PreferencesError("the preferences folder cannot be created");
    auto store = std::make_unique<PreferencesStore>(path);
    std::optional<QVariantMap> readable;
    {
        const QSettings damaged(path, QSettings::IniFormat);
        if (damaged.status() == QSettings::FormatError) {
            // Qt still reads every line it can make sense of; those keys outlive the damage.
            readable.emplace();
            for (const QString& key : damaged.allKeys())
                readable->insert(key, damaged.value(key));
        }
    }
    if (readable)
        store->setAside(*readable);
    if (!store->_inMemoryOnly)
        store->load();
    return store;
}

void PreferencesStore::setAside(const QVariantMap& readable) {
    _carriedKeys = static_cast<int>(readable.size());
    // Never over an earlier damaged file: each one is kept for whoever looks into it.
    QString aside = _path + QStringLiteral(".damaged");
    for (int n = 2; nameIsTaken(aside); ++n)
        aside = _path + QStringLiteral(".damaged-%1").arg(n);
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(_path.toStdU16String()),
                            std::filesystem::path(aside.toStdU16String()), renameError);
    if (renameError) {
        // Writing here would replace the damaged file with what could be read of it: the run
        // goes on in memory and the file stays for whoever looks into it.
        qWarning().noquote() << "[Preferences] the damaged file" << _path << "cannot be set aside ("
                             << QString::fromStdString(renameError.message())
                             << "); this run keeps its preferences in memory";
        _inMemoryOnly = true;
        _values = readable;
        return;
    }
    _setAside = aside;
    if (readable.isEmpty())
        return;
    QSettings fresh(_path, QSettings::IniFormat);
    for (auto it = readable.cbegin(); it != readable.cend(); ++it)
        fresh.setValue(it.key(), it.value());
    fresh.sync();
    if (fresh.status() != QSettings::NoError) {
        qWarning().noquote() << "[Preferences] the keys that still read could not be written to" << _path
                             << "; this run keeps its preferences in memory";
        _inMemoryOnly = true;
        _values = readable;
    }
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
    if (_inMemoryOnly) {
        if (value)
            _values.insert(key, *value);
        else
            _values.remove(key);
        return;
    }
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
