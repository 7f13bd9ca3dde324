#include "engine_instance.h"

#include "engine_view.h"

namespace lumaret {

EngineInstance::EngineInstance() : hub_(MessengerHub::create()) {}

EngineInstance::~EngineInstance() {
    shutDown();
    MessengerHub::retire(std::move(hub_));
}

PluginRegistrar* EngineInstance::registrar(const std::string& key) {
    for (const auto& r : registrars_) {
        if (r->key == key)
            return r.get();
    }
    registrars_.push_back(std::make_unique<PluginRegistrar>(PluginRegistrar{this, key}));
    return registrars_.back().get();
}

void EngineInstance::shutDown() {
    hub_->shutDown();
    // Latest first, like destructors; each callback runs once.
    for (auto r = registrars_.rbegin(); r != registrars_.rend(); ++r) {
        auto callbacks = std::move((*r)->shutdownCallbacks);
        (*r)->shutdownCallbacks.clear();
        for (auto c = callbacks.rbegin(); c != callbacks.rend(); ++c)
            c->first(c->second);
    }
}

} // namespace lumaret
