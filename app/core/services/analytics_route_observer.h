#pragma once

#include "platform/navigation/route_observer.h"

#include <memory>

namespace lumaret {

class FirebaseAnalytics;

// Sends a screen view for every named page that comes to the top of the navigation stack: the
// pushed or replacing route, or the route uncovered by a pop. Unnamed pages are not reported.
class AnalyticsRouteObserver : public RouteObserver {
public:
    explicit AnalyticsRouteObserver(std::shared_ptr<FirebaseAnalytics> analytics)
        : _analytics(std::move(analytics)) {}

    void didPush(const QString& route, const QString& previousRoute) override;
    void didPop(const QString& route, const QString& previousRoute) override;
    void didReplace(const QString& newRoute, const QString& oldRoute) override;

private:
    void sendScreenView(const QString& route);

    std::shared_ptr<FirebaseAnalytics> _analytics;
};

} // namespace lumaret
