#pragma once

#include "platform/navigation/route_entry.h"

#include <vector>

namespace lumaret {

// The store's route: "/store", whose binding makes the store and order calls and registers the
// store controller lazily for the store page.
class CommerceModule {
public:
    static std::vector<RouteEntry> routes();
};

} // namespace lumaret
