#include "platform/async/fire_and_forget.h"

#include <QDebug>

#include <stdexcept>

namespace lumaret {

namespace {
UncaughtErrorHook& hook() {
    static UncaughtErrorHook installed;
    return installed;
}

int& running() {
    static int count = 0;
    return count;
}

QCoro::Task<> guarded(QCoro::Task<> task, QString where) {
    ++running();
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception(), where);
    }
    --running();
}
} // namespace

void setUncaughtErrorHook(UncaughtErrorHook h) {
    hook() = std::move(h);
}

void reportUncaughtError(std::exception_ptr error, const QString& where) {
    if (hook()) {
        try {
            hook()(error, where);
            return;
        } catch (...) {
            // The hook itself failed: fall through to the console so the error is not lost.
        }
    }
    qWarning().noquote() << "[Uncaught]" << where << describeException(error);
}

void fireAndForget(QCoro::Task<> task, QString where) {
    // Dropping the returned task is safe: QCoro frees the frame when the coroutine finishes.
    guarded(std::move(task), std::move(where));
}

int fireAndForgetRunning() {
    return running();
}

QString describeException(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace lumaret
