#pragma once

#include "platform/navigation/route_entry.h"

#include <vector>

namespace lumaret {

// The shelf module's routes: "/shelf", "/digital_shelf", "/home", "/wishlist", in this order.
class ShelfModule {
public:
    static std::vector<RouteEntry> routes();
};

} // namespace lumaret
