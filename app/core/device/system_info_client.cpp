/*
 * Races one "getMemoryInfo" channel call against a clock sleep of kTimeout. Both run detached and
 * share a Race whose first settle fulfils the future that memoryInfo awaits.
 */
#include "core/device/system_info_client.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/channels/method_channel.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace lumaret {

namespace {
// The answer and the time-out race; whichever comes first settles it, the other is ignored.
struct Race {
    // settled makes later settle calls do nothing, so the promise gets exactly one result and one
    // finish.
    QPromise<SystemInfoClient::Answer> promise;
    bool settled = false;

    void settle(const SystemInfoClient::Answer& answer) {
        if (settled)
            return;
        settled = true;
        promise.addResult(answer);
        promise.finish();
    }
};

QCoro::Task<> ask(std::shared_ptr<Race> race) {
    SystemInfoClient::Answer answer;
    try {
        MethodChannel channel(QString::fromLatin1(SystemInfoClient::kChannel));
        const QVariant reply =
            co_await channel.invokeMethod(QString::fromLatin1(SystemInfoClient::kGetMemoryInfo));
        // A reply that is not a map keeps the default Failed outcome, as a thrown call does.
        if (reply.typeId() == QMetaType::QVariantMap) {
            answer.outcome = SystemInfoClient::Outcome::Answered;
            answer.figures = reply.toMap();
        }
    } catch (...) {
        // No handler (the normal case on this host) or an error answer: the figures are unknown.
    }
    race->settle(answer);
}

QCoro::Task<> timeOut(std::shared_ptr<Race> race) {
    co_await Clock::current().sleep(SystemInfoClient::kTimeout);
    SystemInfoClient::Answer answer;
    answer.outcome = SystemInfoClient::Outcome::TimedOut;
    race->settle(answer);
}
} // namespace

QCoro::Task<SystemInfoClient::Answer> SystemInfoClient::memoryInfo() {
    // Shared ownership keeps the Race alive for the losing coroutine after memoryInfo has
    // returned.
    auto race = std::make_shared<Race>();
    // Started before either coroutine runs, so the future is valid when the first settle arrives.
    race->promise.start();
    QFuture<Answer> future = race->promise.future();
    fireAndForget(ask(race), QStringLiteral("system information"));
    fireAndForget(timeOut(race), QStringLiteral("system information time-out"));
    co_return co_await future;
}

} // namespace lumaret
