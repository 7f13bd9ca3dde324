#pragma once

#include "platform/navigation/route_settings.h"

#include <optional>

namespace lumaret {

// Decides, before a route opens, whether another route opens instead.
class RouteGuard {
public:
    virtual ~RouteGuard() = default;
    // nullopt lets the route open; a value opens that route instead.
    virtual std::optional<RouteSettings> redirect(const RouteSettings& route) = 0;
};

} // namespace lumaret
