#include "core/services/analytics_route_observer.h"

#include "core/services/firebase_analytics.h"
#include "platform/async/fire_and_forget.h"

namespace lumaret {

namespace {
// Keeps the instance alive until the send has finished, even if the facade was reset meanwhile.
QCoro::Task<> sendScreenViewOn(std::shared_ptr<FirebaseAnalytics> analytics, QVariantMap parameters) {
    co_await analytics->logEvent(QStringLiteral("screen_view"), std::move(parameters));
}
} // namespace

void AnalyticsRouteObserver::didPush(const QString& route, const QString&) {
    sendScreenView(route);
}

void AnalyticsRouteObserver::didPop(const QString&, const QString& previousRoute) {
    sendScreenView(previousRoute);
}

void AnalyticsRouteObserver::didReplace(const QString& newRoute, const QString&) {
    sendScreenView(newRoute);
}

void AnalyticsRouteObserver::sendScreenView(const QString& route) {
    if (route.isEmpty())
        return;
    // Navigation does not wait for analytics; a failed send reaches the uncaught-error hook.
    fireAndForget(sendScreenViewOn(_analytics, QVariantMap{{QStringLiteral("screen_name"), route}}),
                  QStringLiteral("AnalyticsRouteObserver"));
}

} // namespace lumaret
