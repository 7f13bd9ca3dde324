#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace lumaret::test {

// The documents folder (and every other home location) lies in a temporary home while this lives.
class TemporaryHome {
public:
    TemporaryHome() : _previous(qgetenv("HOME")), _previousConfig(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (_home.path() + "/.config").toUtf8());
    }
    ~TemporaryHome() {
        qputenv("HOME", _previous);
        if (_previousConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", _previousConfig);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    QTemporaryDir _home;
    QByteArray _previous;
    QByteArray _previousConfig;
};

} // namespace lumaret::test
