#pragma once

#include "platform/navigation/route_entry.h"

#include <vector>

namespace lumaret {

// The one route table: "/" with its guard, then the routes of the modules in their order.
class AppRouter {
public:
    static const std::vector<RouteEntry>& routes();
    // Wraps a page builder so a page whose build throws is reported and shown as the error
    // placeholder instead of taking the navigation down.
    static RouteEntry guarded(RouteEntry entry);
};

} // namespace lumaret
