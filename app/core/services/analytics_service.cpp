/*
 * Keeps the analytics facade's process-wide state in one function-local static and sends every
 * public call through a small sender that fetches the active instance first. init enables
 * collection on the default instance, and only then stores it, builds the route observer on the
 * same shared instance and sets the flag, so a failing enable leaves the facade inactive and
 * unchanged. Each sender takes its own shared reference through active(), returns at once while
 * inactive, and otherwise awaits the platform call, so a failure reaches whoever awaits the
 * returned task. reset clears the flag before dropping the observer and the instance.
 */
#include "core/services/analytics_service.h"

#include "core/services/analytics_route_observer.h"
#include "core/services/firebase_analytics.h"

#include <memory>

namespace lumaret {

namespace {

// The instance is shared by the facade, the route observer and any sender still running; the
// observer is owned here and only lent out as a raw pointer.
struct AnalyticsState {
    bool initialized = false;
    std::shared_ptr<FirebaseAnalytics> analytics;
    std::unique_ptr<AnalyticsRouteObserver> observer;
};

// A function-local static, so it is made on first use and there is one per process.
AnalyticsState& state() {
    static AnalyticsState s;
    return s;
}

// The active instance, or null while inactive. Each call keeps its own reference, so a reset while
// a call is on its way cannot pull the channel from under it.
std::shared_ptr<FirebaseAnalytics> active() {
    return state().initialized ? state().analytics : nullptr;
}

// Builders for the small parameter maps the log methods send; QVariantMap keeps its keys sorted,
// whatever order they are given in.
QVariantMap params(const QString& key, const QVariant& value) {
    return QVariantMap{{key, value}};
}
QVariantMap params(const QString& k1, const QVariant& v1, const QString& k2, const QVariant& v2) {
    return QVariantMap{{k1, v1}, {k2, v2}};
}

QCoro::Task<> sendEvent(QString name, QVariantMap parameters) {
    // Read once at the start, so a reset during the awaited call does not affect it: the local
    // reference keeps the instance alive.
    const auto analytics = active();
    if (!analytics)
        co_return;
    co_await analytics->logEvent(std::move(name), std::move(parameters));
}

// Both events go through the one instance taken at the start, in order; if the first call throws,
// the second is never sent.
QCoro::Task<> sendOpenBook(QVariantMap selectContent, QVariantMap openBook) {
    const auto analytics = active();
    if (!analytics)
        co_return;
    co_await analytics->logEvent(QStringLiteral("select_content"), std::move(selectContent));
    co_await analytics->logEvent(QStringLiteral("open_book"), std::move(openBook));
}

QCoro::Task<> sendUserId(std::optional<QString> id) {
    const auto analytics = active();
    if (!analytics)
        co_return;
    // nullopt is passed through so that the platform clears the user id.
    co_await analytics->setUserId(std::move(id));
}

QCoro::Task<> sendUserProperty(QString name, QString value) {
    const auto analytics = active();
    if (!analytics)
        co_return;
    co_await analytics->setUserProperty(std::move(name), std::move(value));
}

} // namespace

QCoro::Task<> AnalyticsService::init() {
    // Until init succeeds the default app's instance is used without being kept.
    std::shared_ptr<FirebaseAnalytics> instance = FirebaseAnalytics::defaultInstance();
    // If enabling throws, the coroutine leaves before any state is touched and the only reference
    // to the instance dies here.
    co_await instance->setAnalyticsCollectionEnabled(true);
    AnalyticsState& s = state();
    s.analytics = std::move(instance);
    s.observer = std::make_unique<AnalyticsRouteObserver>(s.analytics);
    // Set last, so active() and navigatorObservers() only see an instance and an observer that are
    // already in place.
    s.initialized = true;
}

bool AnalyticsService::isInitialized() {
    return state().initialized;
}

// The pointer stays valid until reset() destroys the observer.
std::vector<RouteObserver*> AnalyticsService::navigatorObservers() {
    if (!state().initialized || !state().observer)
        return {};
    return {state().observer.get()};
}

QCoro::Task<> AnalyticsService::logEvent(QString name, QVariantMap parameters) {
    return sendEvent(std::move(name), std::move(parameters));
}

QCoro::Task<> AnalyticsService::logSearch(QString searchTerm) {
    // For example logSearch("tolkien") sends "search" with {search_term: "tolkien"}.
    return sendEvent(QStringLiteral("search"), params(QStringLiteral("search_term"), searchTerm));
}

QCoro::Task<> AnalyticsService::logScreenView(QString screenClass, QString screenName) {
    return sendEvent(QStringLiteral("screen_view"), params(QStringLiteral("screen_class"), screenClass,
                                                           QStringLiteral("screen_name"), screenName));
}

// The book id goes into both maps: as item_id with content_type "book", then as book_id together
// with the title.
QCoro::Task<> AnalyticsService::logOpenBook(QString bookId, QString bookTitle) {
    return sendOpenBook(
        params(QStringLiteral("content_type"), QStringLiteral("book"), QStringLiteral("item_id"), bookId),
        params(QStringLiteral("book_id"), bookId, QStringLiteral("book_title"), bookTitle));
}

QCoro::Task<> AnalyticsService::logLogin() {
    // The login method is always reported as "email".
    return sendEvent(QStringLiteral("login"), params(QStringLiteral("method"), QStringLiteral("email")));
}

QCoro::Task<> AnalyticsService::logLogout() {
    // Sent with an empty parameter map.
    return sendEvent(QStringLiteral("logout"), {});
}

QCoro::Task<> AnalyticsService::setUserId(QString id) {
    return sendUserId(std::move(id));
}

QCoro::Task<> AnalyticsService::clearUserId() {
    return sendUserId(std::nullopt);
}

QCoro::Task<> AnalyticsService::setUserProperty(QString name, QString value) {
    return sendUserProperty(std::move(name), std::move(value));
}

// The flag is cleared first; sends already running keep their own reference and still finish.
void AnalyticsService::reset() {
    AnalyticsState& s = state();
    s.initialized = false;
    s.observer.reset();
    s.analytics.reset();
}

} // namespace lumaret
