/*
 * Exposes the C entry point that registers a TextToSpeechHandler on the text-to-speech channel
 * through the shared handler-plugin template.
 */
#include "text_to_speech_plugin.h"

#include "lumaret/plugins/text_to_speech_channel.h"
#include "text_to_speech_handler.h"

#include <plugin/handler_plugin.h>

extern "C" void LumaretTextToSpeechPluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::registerHandlerPlugin<lumaret::TextToSpeechHandler>(registrar,
                                                                 lumaret::text_to_speech::kChannel);
}
