#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

// The user's preferences file: a loaded copy answers every read at once; a write completes only
// when the file has taken it, and throws PreferencesError (leaving the copy as it was) when not.
class PreferencesStore {
public:
    // The preferences file of the current user in the config location.
    static QString defaultPath();
    // Opens (and creates the folder of) the file; throws PreferencesError when it cannot be read.
    // A file that cannot be parsed is set aside under another name (setAsidePath) and the store
    // starts afresh with the keys that still read (the device id's copy, a recorded sign-out…).
    // When it cannot be renamed it is left as it is and the store runs in memory.
    static std::unique_ptr<PreferencesStore> open(const QString& path = defaultPath());

    explicit PreferencesStore(QString path);
    virtual ~PreferencesStore() = default;
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    QString path() const { return _path; }
    // Where open() put a file it could not parse; nullopt when the file was sound.
    std::optional<QString> setAsidePath() const { return _setAside; }
    // A damaged file that could not be set aside (or whose readable keys could not be written
    // again): the store runs on what it could read, and writes change only the loaded copy.
    bool isInMemoryOnly() const { return _inMemoryOnly; }
    // How many keys of a damaged file were carried over.
    int carriedKeys() const { return _carriedKeys; }
    bool contains(const QString& key) const { return _values.contains(key); }
    QVariant value(const QString& key) const { return _values.value(key); }
    // Text, or nullopt when the key is absent.
    std::optional<QString> text(const QString& key) const;
    // A boolean, or nullopt when the key is absent. The file keeps booleans as "true"/"false".
    std::optional<bool> flag(const QString& key) const;

    // Virtual so that a wrapper can follow the writes (tests check their order).
    virtual QCoro::Task<> setValue(QString key, QVariant value);
    virtual QCoro::Task<> remove(QString key);

    // Reads the file into the loaded copy; throws PreferencesError.
    void load();

private:
    void commit(const QString& key, const std::optional<QVariant>& value);
    // Renames the damaged file to a free name beside it and writes what still read of it into a
    // fresh file; when either fails, the store keeps `readable` in memory only.
    void setAside(const QVariantMap& readable);

    QString _path;
    std::optional<QString> _setAside;
    bool _inMemoryOnly = false;
    int _carriedKeys = 0;
    QVariantMap _values;
};

} // namespace lumaret
