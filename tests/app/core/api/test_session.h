#pragma once

// An in-memory session for tests of the HTTP set-up, and a settings file pointing the main API
// at a loopback server.
#include "core/api/api_session.h"
#include "core/constants/app_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

namespace lumaret::test {

class TestSession : public ApiSession {
public:
    TestSession() : _inPlace(*this) {}

    std::optional<QString> token() const override { return storedToken; }
    std::optional<QString> refreshToken() const override { return storedRefreshToken; }
    QCoro::Task<> setToken(QString token) override {
        storedToken = token;
        co_return;
    }
    QCoro::Task<> setRefreshToken(QString token) override {
        storedRefreshToken = token;
        co_return;
    }
    quint64 sessionId() const override { return session; }
    // As the app's sign-out, it ends the session at once; or, with endsSessionLater, on the next
    // turn of the event loop, as a sign-out that must wait for something first would.
    void startLogout() override {
        ++logouts;
        if (endsSessionLater)
            QTimer::singleShot(0, QCoreApplication::instance(), [this] { ++session; });
        else
            ++session;
    }
    // Another sign-in (or a sign-out and a sign-in) while requests of the old session are out.
    void signInAgain(const QString& token, const QString& refreshToken) {
        ++session;
        storedToken = token;
        storedRefreshToken = refreshToken;
    }

    std::optional<QString> storedToken;
    std::optional<QString> storedRefreshToken;
    int logouts = 0;
    quint64 session = 1;
    bool endsSessionLater = false;

private:
    ScopedOverride<ApiSession> _inPlace;
};

// Writes a settings file with these values, points LUMARET_SETTINGS at it and reloads.
class TestSettings {
public:
    explicit TestSettings(const QJsonObject& values) {
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(values).toJson());
        file.close();
        setenv("LUMARET_SETTINGS", path.toUtf8().constData(), 1);
        AppSettings::reload();
    }
    ~TestSettings() {
        unsetenv("LUMARET_SETTINGS");
        AppSettings::reload();
    }

private:
    QTemporaryDir dir;
};

} // namespace lumaret::test
