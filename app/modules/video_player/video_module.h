#pragma once

#include "platform/navigation/route_entry.h"

#include <vector>

namespace lumaret {

// The free-book list's route: "/video", whose binding makes the free-list calls and registers the
// free-list controller lazily for its page.
class VideoModule {
public:
    static std::vector<RouteEntry> routes();
};

} // namespace lumaret
