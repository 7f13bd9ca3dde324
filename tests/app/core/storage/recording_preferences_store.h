#pragma once

#include "core/storage/preferences_store.h"

#include <QStringList>

namespace lumaret::test {

// A preferences file that also records each write ("set key" / "remove key") in order.
class RecordingPreferencesStore : public PreferencesStore {
public:
    explicit RecordingPreferencesStore(QString path, QStringList* log)
        : PreferencesStore(std::move(path)), _log(log) {
        load();
    }
    QCoro::Task<> setValue(QString key, QVariant value) override {
        *_log << QStringLiteral("set ") + key;
        co_await PreferencesStore::setValue(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        *_log << QStringLiteral("remove ") + key;
        co_await PreferencesStore::remove(key);
    }

private:
    QStringList* _log;
};

} // namespace lumaret::test
