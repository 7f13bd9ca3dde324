#include "speech_to_text_plugin.h"

#include "speech_to_text_channel.h"
#include "speech_to_text_handler.h"

#include <plugin/plugin_method_channel.h>

#include <memory>

namespace {
// The plug-in lives for the rest of the process: the engine gives no unregister call, and the
// messenger must never outlive a handler it points to.
struct Plugin {
    explicit Plugin(LumaretMessengerRef messenger) : channel(messenger, lumaret::speech_to_text::kChannel) {}
    lumaret::PluginMethodChannel channel;
    lumaret::SpeechToTextHandler handler;
};
} // namespace

extern "C" void LumaretSpeechToTextPluginRegister(LumaretPluginRegistrarRef registrar) {
    using namespace lumaret;
    if (!registrar)
        return;
    auto* plugin = new Plugin(LumaretPluginRegistrarGetMessenger(registrar));
    SpeechToTextHandler* handler = &plugin->handler;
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
