#pragma once

#include "platform/navigation/route_guard.h"
#include "platform/navigation/route_settings.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace lumaret {

// One named route of the route table.
struct RouteEntry {
    QString name;
    std::function<QWidget*(const RouteSettings&)> page; // builds the page; navigation takes ownership
    std::function<void()> binding;                      // registers the page's controllers
    std::vector<std::shared_ptr<RouteGuard>> guards;
};

} // namespace lumaret
