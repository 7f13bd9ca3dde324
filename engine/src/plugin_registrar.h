#pragma once

#include <lumaret/engine.h>

#include <string>
#include <utility>
#include <vector>

namespace lumaret {

class EngineInstance;

// What one plug-in gets at registration: access to the messenger, textures and view.
struct PluginRegistrar {
    EngineInstance* engine = nullptr;
    std::string key;
    std::vector<std::pair<LumaretVoidCallback, void*>> shutdownCallbacks;
};

} // namespace lumaret
