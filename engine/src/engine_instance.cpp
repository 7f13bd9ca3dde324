/*
 * Owns one engine's messenger hub and its plug-in registrars. Destruction shuts the engine down,
 * which runs every registrar's shutdown callbacks, and then hands the hub to MessengerHub::retire
 * instead of freeing it.
 */
#include "engine_instance.h"

#include "engine_view.h"

namespace lumaret {

EngineInstance::EngineInstance() : _hub(MessengerHub::create()) {}

EngineInstance::~EngineInstance() {
    shutDown();
    MessengerHub::retire(std::move(_hub));
}

PluginRegistrar* EngineInstance::registrar(const std::string& key) {
    for (const auto& r : _registrars) {
        if (r->key == key)
            return r.get();
    }
    // Each registrar lives in its own unique_ptr, so pointers handed out earlier stay valid when
    // the vector grows.
    _registrars.push_back(std::make_unique<PluginRegistrar>(PluginRegistrar{this, key}));
    return _registrars.back().get();
}

void EngineInstance::shutDown() {
    _hub->shutDown();
    // Latest first, like destructors; each callback runs once.
    for (auto r = _registrars.rbegin(); r != _registrars.rend(); ++r) {
        auto callbacks = std::move((*r)->shutdownCallbacks);
        (*r)->shutdownCallbacks.clear();
        for (auto c = callbacks.rbegin(); c != callbacks.rend(); ++c)
            c->first(c->second);
    }
}

} // namespace lumaret
