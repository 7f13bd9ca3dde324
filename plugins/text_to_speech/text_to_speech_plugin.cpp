#include "text_to_speech_plugin.h"

#include "text_to_speech_channel.h"
#include "text_to_speech_handler.h"

#include <plugin/plugin_method_channel.h>

#include <memory>

namespace {
// The plug-in lives for the rest of the process: the engine gives no unregister call, and the
// messenger must never outlive a handler it points to.
struct Plugin {
    explicit Plugin(LumaretMessengerRef messenger) : channel(messenger, lumaret::text_to_speech::kChannel) {}
    lumaret::PluginMethodChannel channel;
    lumaret::TextToSpeechHandler handler;
};
} // namespace

extern "C" void LumaretTextToSpeechPluginRegister(LumaretPluginRegistrarRef registrar) {
    using namespace lumaret;
    if (!registrar)
        return;
    auto* plugin = new Plugin(LumaretPluginRegistrarGetMessenger(registrar));
    TextToSpeechHandler* handler = &plugin->handler;
    plugin->channel.setMethodCallHandler([handler](const MethodCall& call, const MethodResult& result) {
        const std::optional<MethodEnvelope> answer = handler->handle(call);
        if (!answer)
            result.notImplemented();
        else if (answer->success)
            result.success(answer->value);
        else
            result.error(answer->error.code, answer->error.message.value_or(std::string()),
                         answer->error.details);
    });
}
