#include "engine_instance.h"

#include "engine_view.h"

namespace lumaret {

EngineInstance::EngineInstance() : hub_(MessengerHub::create()) {}

EngineInstance::~EngineInstance() { shutDown(); }

PluginRegistrar* EngineInstance::registrar(const std::string& key) {
    for (const auto& r : registrars_) {
        if (r->key == key)
            return r.get();
    }
    registrars_.push_back(std::make_unique<PluginRegistrar>(PluginRegistrar{this, key}));
    return registrars_.back().get();
}

void EngineInstance::shutDown() { hub_->shutDown(); }

} // namespace lumaret
