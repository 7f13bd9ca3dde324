#pragma once

#include "firebase_app_registry.h"
#include "plugin/plugin_method_channel.h"

#include <lumaret/engine.h>

#include <memory>
#include <vector>

// The host links this plug-in and registers it under firebase_core::kPluginKey.
extern "C" void LumaretFirebaseCorePluginRegister(LumaretPluginRegistrarRef registrar);

namespace lumaret {

// Answers the six Firebase core channels (firebase_core_channels.h) from a FirebaseAppRegistry.
// Analytics, crash reporting and messaging have no channels here: they stay unanswered.
class FirebaseCorePlugin {
public:
    explicit FirebaseCorePlugin(LumaretMessengerRef messenger);

private:
    using Operation = MethodEnvelope (*)(FirebaseAppRegistry&, const EncodableValue&);
    void answer(const char* channel, const char* method, Operation operation);

    FirebaseAppRegistry _registry;
    LumaretMessengerRef _messenger;
    std::vector<std::unique_ptr<PluginMethodChannel>> _channels;
};

} // namespace lumaret
