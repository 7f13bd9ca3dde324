#pragma once

#include <QString>
#include <QVariant>

namespace lumaret {

// What a route is opened with: its name and the arguments the caller passed.
struct RouteSettings {
    QString name;
    QVariant arguments;
};

} // namespace lumaret
