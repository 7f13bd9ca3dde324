#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class QStackedLayout;

namespace lumaret {

class AuthManager;

// The application's start-up: main() prepares the process and starts the error-reporting client,
// which runs the app runner — splash, frame wait, date formats, the Firebase group, HTTP settings,
// error hooks, preferences, remote configuration, localization, the long-lived services and,
// last, the root view. Each step is awaited before the next one starts; steps() lists the steps
// that completed, in order (diagnostics and tests).
class AppStartup {
public:
    // Borrows the engine's root widget; the start-up fills it.
    explicit AppStartup(QWidget* root);

    QCoro::Task<> main();
    QCoro::Task<> appRunner();

    const QStringList& steps() const { return _steps; }
    // The reason shown when a step failed ("" while none did).
    QString failure() const { return _failure; }
    QWidget* shell() const;

private:
    QCoro::Task<> waitForFrame();
    QCoro::Task<> runFirebaseGroup();
    void installErrorHooks();
    void showRootView(AuthManager* authManager);
    void showStartupError(std::exception_ptr error);
    void step(const QString& name) { _steps << name; }

    QPointer<QWidget> _root;
    QStackedLayout* _stack = nullptr;
    QPointer<QWidget> _splash;
    QPointer<QWidget> _shell;
    QStringList _steps;
    QString _failure;
};

} // namespace lumaret
