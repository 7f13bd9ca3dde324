#pragma once

#include <string>

namespace lumaret {

class EngineInstance;

// What one plug-in gets at registration: access to the messenger, textures and view.
struct PluginRegistrar {
    EngineInstance* engine = nullptr;
    std::string key;
};

} // namespace lumaret
