#pragma once

#include <QWidget>

namespace lumaret {

// What a route name without an entry in the route table opens: a plain page naming the route.
class RouteNotFoundPage : public QWidget {
    Q_OBJECT
public:
    explicit RouteNotFoundPage(const QString& route, QWidget* parent = nullptr);
    QString route() const { return _route; }

private:
    QString _route;
};

} // namespace lumaret
