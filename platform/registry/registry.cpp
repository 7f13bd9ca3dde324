#include "platform/registry/registry.h"

#include <algorithm>

namespace lumaret {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

Registry::~Registry() {
    reset();
}

Registry::BindingScope::BindingScope(Registry& registry, QString route)
    : _registry(registry), _previous(std::exchange(registry._currentRoute, std::move(route))) {}

Registry::BindingScope::~BindingScope() {
    _registry._currentRoute = _previous;
}

void Registry::bindToCurrentRoute(Entry& entry, bool isNew) {
    if (_currentRoute.isEmpty() || entry.permanent)
        return;
    // A new entry made inside a binding belongs to that route. An existing entry is shared by one
    // more route only when a binding made it: a start-up service stays for the whole run.
    if (isNew)
        entry.routeBound = true;
    if (entry.routeBound)
        entry.routes.insert(_currentRoute);
}

void Registry::releaseRoute(const QString& route) {
    std::vector<std::type_index> doomed;
    for (auto& [key, entry] : _entries) {
        if (!entry.routeBound || entry.permanent)
            continue;
        entry.routes.erase(route);
        if (entry.routes.empty())
            doomed.push_back(key);
    }
    // Close newest first, so a controller closes before the services it was built over.
    std::sort(doomed.begin(), doomed.end(), [this](std::type_index a, std::type_index b) {
        return std::find(_order.begin(), _order.end(), a) > std::find(_order.begin(), _order.end(), b);
    });
    for (auto key : doomed)
        removeKey(key);
}

void Registry::removeKey(std::type_index key) {
    auto it = _entries.find(key);
    if (it == _entries.end())
        return;
    // Take the entry out first: onClose may look other entries up, or even register new ones.
    Entry entry = std::move(it->second);
    _entries.erase(it);
    _order.erase(std::remove(_order.begin(), _order.end(), key), _order.end());
    if (entry.object && entry.controller)
        entry.controller->onClose();
    entry.object.reset();
}

void Registry::reset() {
    while (!_order.empty())
        removeKey(_order.back());
    _entries.clear();
}

} // namespace lumaret
