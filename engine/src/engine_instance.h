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

    MessengerHub& messenger() { return *_hub; }
    TextureRegistry& textures() { return _textures; }
    EngineView* view() const { return _view; }
    void setView(EngineView* view) { _view = view; }

    // One registrar per key; keys are remembered in the order they were first asked for.
    PluginRegistrar* registrar(const std::string& key);
    const std::vector<std::unique_ptr<PluginRegistrar>>& registrars() const { return _registrars; }

    void shutDown();

private:
    std::shared_ptr<MessengerHub> _hub;
    TextureRegistry _textures;
    QPointer<EngineView> _view;
    std::vector<std::unique_ptr<PluginRegistrar>> _registrars;
};

} // namespace lumaret
