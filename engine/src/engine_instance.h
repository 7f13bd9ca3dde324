#pragma once

#include "messenger_hub.h"
#include "plugin_registrar.h"
#include "texture_registry.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace lumaret {

class EngineView;

// One running engine: its messenger pair, textures and plug-in registrars.
class EngineInstance {
public:
    EngineInstance();
    ~EngineInstance();

    MessengerHub& messenger() { return *hub_; }
    TextureRegistry& textures() { return textures_; }
    EngineView* view() const { return view_; }
    void setView(EngineView* view) { view_ = view; }

    // One registrar per key; keys are remembered in the order they were first asked for.
    PluginRegistrar* registrar(const std::string& key);
    const std::vector<std::unique_ptr<PluginRegistrar>>& registrars() const { return registrars_; }

    void shutDown();

private:
    std::shared_ptr<MessengerHub> hub_;
    TextureRegistry textures_;
    QPointer<EngineView> view_;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};

} // namespace lumaret
