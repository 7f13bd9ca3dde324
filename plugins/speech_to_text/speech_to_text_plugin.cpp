/*
 * Exposes the C entry point that registers a SpeechToTextHandler on the speech-to-text channel
 * through the shared handler-plugin template.
 */
#include "speech_to_text_plugin.h"

#include "lumaret/plugins/speech_to_text_channel.h"
#include "speech_to_text_handler.h"

#include <plugin/handler_plugin.h>

extern "C" void LumaretSpeechToTextPluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::registerHandlerPlugin<lumaret::SpeechToTextHandler>(registrar,
                                                                 lumaret::speech_to_text::kChannel);
}
