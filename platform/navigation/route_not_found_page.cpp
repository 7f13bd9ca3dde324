/*
 * Builds the page shown for a route name that has no table entry: a centred label naming the
 * route, with the widget's object name set to that route.
 */
#include "platform/navigation/route_not_found_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumaret {

RouteNotFoundPage::RouteNotFoundPage(const QString& route, QWidget* parent) : QWidget(parent), _route(route) {
    setObjectName(route);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Route not found: %1").arg(route), this);
    label->setObjectName(QStringLiteral("routeNotFoundText"));
    // Plain text, so any markup in a route name is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace lumaret
