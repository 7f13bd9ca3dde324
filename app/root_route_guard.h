#pragma once

#include "platform/navigation/route_guard.h"

namespace lumaret {

// The guard of "/": never shows "/" itself, sends to "/home" when signed in, else "/login".
class RootRouteGuard : public RouteGuard {
public:
    std::optional<RouteSettings> redirect(const RouteSettings& route) override;
};

} // namespace lumaret
