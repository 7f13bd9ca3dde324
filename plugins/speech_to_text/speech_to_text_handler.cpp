/*
 * Answers the speech-to-text channel with fixed replies and no recogniser: initialize reports
 * false, listen fails with not_available, and stop and cancel succeed with null.
 */
#include "speech_to_text_handler.h"

#include "lumaret/plugins/speech_to_text_channel.h"

namespace lumaret {

std::optional<MethodEnvelope> SpeechToTextHandler::handle(const MethodCall& call) const {
    if (call.method == speech_to_text::kInitialize)
        return MethodEnvelope::ofSuccess(EncodableValue(false));
    if (call.method == speech_to_text::kListen)
        return MethodEnvelope::ofError(speech_to_text::kErrorNotAvailable,
                                       "Speech recognition is not available on this device");
    if (call.method == speech_to_text::kStop || call.method == speech_to_text::kCancel)
        return MethodEnvelope::ofSuccess(EncodableValue());
    // Any other method name yields nullopt, leaving the reply to the caller.
    return std::nullopt;
}

} // namespace lumaret
