#pragma once

#include <QString>

namespace lumaret {

// Told of every change of the page stack (analytics screen views, the registry's bookkeeping).
// Replacing the whole stack is reported as didReplace(new route, old top route); opening the very
// first route as didPush(route, "").
class RouteObserver {
public:
    virtual ~RouteObserver() = default;
    virtual void didPush(const QString& route, const QString& previousRoute) {
        Q_UNUSED(route);
        Q_UNUSED(previousRoute);
    }
    virtual void didPop(const QString& route, const QString& previousRoute) {
        Q_UNUSED(route);
        Q_UNUSED(previousRoute);
    }
    virtual void didReplace(const QString& newRoute, const QString& oldRoute) {
        Q_UNUSED(newRoute);
        Q_UNUSED(oldRoute);
    }
};

} // namespace lumaret
