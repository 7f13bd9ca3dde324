/*
 * Keeps the crash-reporting facade's state in a function-local static and checks it on every call.
 * init enables collection on the default instance before storing it and setting the flag, so a
 * failing enable leaves the facade inactive. The calls that are not awaited (log and the two
 * framework-error reports) move a shared reference into a detached task handed to fireAndForget
 * under a label naming the call. The awaited calls keep their reference across the await and pass
 * failures to the caller.
 */
#include "core/services/crashlytics_service.h"

#include "core/services/firebase_crashlytics.h"
#include "platform/async/fire_and_forget.h"

#include <memory>

namespace lumaret {

namespace {

// initialized gates every call; the shared instance may outlive a reset inside reports still
// running.
struct CrashlyticsState {
    bool initialized = false;
    std::shared_ptr<FirebaseCrashlytics> crashlytics;
};

CrashlyticsState& state() {
    static CrashlyticsState s;
    return s;
}

// Null while inactive, which makes every caller return without sending.
std::shared_ptr<FirebaseCrashlytics> active() {
    return state().initialized ? state().crashlytics : nullptr;
}

// Every report holds its own reference to the instance until it has been handed over.
QCoro::Task<> sendLog(std::shared_ptr<FirebaseCrashlytics> crashlytics, QString message) {
    co_await crashlytics->log(std::move(message));
}

// The context becomes the single information line only when it is non-empty; otherwise the list
// stays empty. The reason is always left unset. For example, context "while building a list tile"
// gives information ["while building a list tile"].
QCoro::Task<> sendFrameworkError(std::shared_ptr<FirebaseCrashlytics> crashlytics,
                                 FrameworkErrorDetails details, bool fatal) {
    QStringList information;
    if (!details.context.isEmpty())
        information.append(details.context);
    co_await crashlytics->recordError(details.exception, details.stackTrace, std::nullopt, information,
                                      fatal);
}

} // namespace

QCoro::Task<> CrashlyticsService::init() {
    std::shared_ptr<FirebaseCrashlytics> instance = FirebaseCrashlytics::defaultInstance();
    co_await instance->setCrashlyticsCollectionEnabled(true);
    state().crashlytics = std::move(instance);
    state().initialized = true;
}

bool CrashlyticsService::isInitialized() {
    return state().initialized;
}

void CrashlyticsService::log(QString message) {
    if (auto crashlytics = active())
        fireAndForget(sendLog(std::move(crashlytics), std::move(message)),
                      QStringLiteral("CrashlyticsService.log"));
}

// The exception is turned into text through describeException before it goes over the channel.
QCoro::Task<> CrashlyticsService::recordError(std::exception_ptr error, QString stackTrace, bool fatal,
                                              std::optional<QString> reason) {
    const auto crashlytics = active();
    if (!crashlytics)
        co_return;
    // The braced empty list is a temporary inside the awaited call; the task is made on its own.
    QCoro::Task<> report = crashlytics->recordError(describeException(error), std::move(stackTrace),
                                                    std::move(reason), {}, fatal);
    // Awaiting hands any channel failure to the caller, not to the uncaught-error hook.
    co_await std::move(report);
}

void CrashlyticsService::recordFrameworkError(FrameworkErrorDetails details) {
    if (auto crashlytics = active())
        fireAndForget(sendFrameworkError(std::move(crashlytics), std::move(details), false),
                      QStringLiteral("CrashlyticsService.recordFrameworkError"));
}

void CrashlyticsService::recordFrameworkFatalError(FrameworkErrorDetails details) {
    if (auto crashlytics = active())
        fireAndForget(sendFrameworkError(std::move(crashlytics), std::move(details), true),
                      QStringLiteral("CrashlyticsService.recordFrameworkFatalError"));
}

// Sends a default-constructed QString as the identifier.
QCoro::Task<> CrashlyticsService::setUserIdentifier() {
    const auto crashlytics = active();
    if (!crashlytics)
        co_return;
    co_await crashlytics->setUserIdentifier(QString());
}

// Reports already on their way keep their own reference and still finish.
void CrashlyticsService::reset() {
    state().initialized = false;
    state().crashlytics.reset();
}

} // namespace lumaret
