#include "platform/registry/registry.h"

#include <algorithm>

namespace lumaret {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

Registry::~Registry() { reset(); }

Registry::BindingScope::BindingScope(Registry& registry, QString route)
    : registry_(registry), previous_(std::exchange(registry.currentRoute_, std::move(route))) {}

Registry::BindingScope::~BindingScope() { registry_.currentRoute_ = previous_; }

void Registry::bindToCurrentRoute(Entry& entry, bool isNew) {
    if (currentRoute_.isEmpty() || entry.permanent)
        return;
    // A new entry made inside a binding belongs to that route. An existing entry is shared by one
    // more route only when a binding made it: a start-up service stays for the whole run.
    if (isNew)
        entry.routeBound = true;
    if (entry.routeBound)
        entry.routes.insert(currentRoute_);
}

void Registry::releaseRoute(const QString& route) {
    std::vector<std::type_index> doomed;
    for (auto& [key, entry] : entries_) {
        if (!entry.routeBound || entry.permanent)
            continue;
        entry.routes.erase(route);
        if (entry.routes.empty())
            doomed.push_back(key);
    }
    // Close newest first, so a controller closes before the services it was built over.
    std::sort(doomed.begin(), doomed.end(), [this](std::type_index a, std::type_index b) {
        return std::find(order_.begin(), order_.end(), a) > std::find(order_.begin(), order_.end(), b);
    });
    for (auto key : doomed)
        removeKey(key);
}

void Registry::removeKey(std::type_index key) {
    auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    // Take the entry out first: onClose may look other entries up, or even register new ones.
    Entry entry = std::move(it->second);
    entries_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    if (entry.object && entry.controller)
        entry.controller->onClose();
    entry.object.reset();
}

void Registry::reset() {
    while (!order_.empty())
        removeKey(order_.back());
    entries_.clear();
}

} // namespace lumaret
