#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace lumaret {

// Where exceptions of fire-and-forget work end up (start-up points it at crash reporting).
using UncaughtErrorHook = std::function<void(std::exception_ptr error, const QString& where)>;
void setUncaughtErrorHook(UncaughtErrorHook hook);
// Reports one uncaught error through the hook (or to the debug console when none is set).
void reportUncaughtError(std::exception_ptr error, const QString& where);

// Starts a task nobody awaits. Its exception, if any, goes to the uncaught-error hook instead of
// vanishing with the dropped task.
void fireAndForget(QCoro::Task<> task, QString where);
// The tasks fireAndForget started that have not ended yet: a test waits for none to be left
// before its next step, so that no work of one case runs on into the next.
int fireAndForgetRunning();

// The text of an exception for logs and messages.
QString describeException(std::exception_ptr error);

} // namespace lumaret
