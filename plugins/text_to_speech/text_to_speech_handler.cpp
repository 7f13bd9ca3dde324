/*
 * Serves the text-to-speech channel on top of QTextToSpeech, creating the engine lazily on the
 * first call that needs it. Each request is matched by method name, and its arguments are pulled
 * from the call's map and type-checked. Only then is the engine fetched, so a malformed call
 * answers bad_arguments even on a machine with no engine. stop is the one method that succeeds
 * without an engine, and unknown methods return nullopt.
 */
#include "text_to_speech_handler.h"

#include "lumaret/plugins/text_to_speech_channel.h"

#include <QLocale>
#include <QString>
#include <QTextToSpeech>

#include <algorithm>

namespace lumaret {

namespace {
// Looks up a named entry when the arguments are a map; any other argument shape, or a missing key,
// gives nullptr.
const EncodableValue* argument(const MethodCall& call, const char* name) {
    const auto* map = std::get_if<EncodableMap>(&call.arguments.variant());
    if (!map)
        return nullptr;
    auto it = map->find(EncodableValue(name));
    return it == map->end() ? nullptr : &it->second;
}

// Accepts a double or either integer width, so a caller sending 1 instead of 1.0 still passes;
// strings, bools and null give nullopt.
std::optional<double> number(const EncodableValue* value) {
    if (!value)
        return std::nullopt;
    if (const auto* d = std::get_if<double>(&value->variant()))
        return *d;
    if (const auto* i = std::get_if<int32_t>(&value->variant()))
        return *i;
    if (const auto* l = std::get_if<int64_t>(&value->variant()))
        return static_cast<double>(*l);
    return std::nullopt;
}

MethodEnvelope badArguments(const char* name) {
    return MethodEnvelope::ofError(text_to_speech::kErrorBadArguments,
                                   std::string("missing or invalid argument: ") + name);
}

MethodEnvelope notAvailable() {
    return MethodEnvelope::ofError(text_to_speech::kErrorNotAvailable,
                                   "Text to speech is not available on this device");
}
} // namespace

TextToSpeechHandler::TextToSpeechHandler() = default;
TextToSpeechHandler::~TextToSpeechHandler() = default;

// The engine list is queried at most once per handler: _tried stays set even when no engine was
// found, so later calls do not retry. An engine that has since entered the Error state is treated
// as absent on every call, though it stays owned.
QTextToSpeech* TextToSpeechHandler::speech() {
    if (!_tried) {
        _tried = true;
        if (!QTextToSpeech::availableEngines().isEmpty())
            _speech = std::make_unique<QTextToSpeech>();
    }
    if (!_speech || _speech->state() == QTextToSpeech::Error)
        return nullptr;
    return _speech.get();
}

bool TextToSpeechHandler::isAvailable() {
    return speech() != nullptr;
}

std::optional<MethodEnvelope> TextToSpeechHandler::handle(const MethodCall& call) {
    const std::string& method = call.method;
    if (method == text_to_speech::kIsAvailable)
        return MethodEnvelope::ofSuccess(EncodableValue(isAvailable()));
    // stop succeeds whether or not an engine exists, so a caller can always ask to silence output.
    if (method == text_to_speech::kStop) {
        if (QTextToSpeech* s = speech())
            s->stop();
        return MethodEnvelope::ofSuccess(EncodableValue());
    }
    if (method == text_to_speech::kSpeak) {
        const auto* text = argument(call, text_to_speech::kArgText);
        // Only a string is accepted; an empty string passes and is handed to the engine.
        if (!text || !std::holds_alternative<std::string>(text->variant()))
            return badArguments(text_to_speech::kArgText);
        QTextToSpeech* s = speech();
        if (!s)
            return notAvailable();
        s->say(QString::fromStdString(std::get<std::string>(text->variant())));
        return MethodEnvelope::ofSuccess(EncodableValue());
    }
    if (method == text_to_speech::kSetLanguage) {
        const auto* language = argument(call, text_to_speech::kArgLanguage);
        if (!language || !std::holds_alternative<std::string>(language->variant()))
            return badArguments(text_to_speech::kArgLanguage);
        QTextToSpeech* s = speech();
        if (!s)
            return notAvailable();
        // The tag is parsed by QLocale, and nothing checks that the engine supports the resulting
        // locale.
        s->setLocale(QLocale(QString::fromStdString(std::get<std::string>(language->variant()))));
        return MethodEnvelope::ofSuccess(EncodableValue());
    }
    // Rate and volume share one path, and the flag picks the argument name and the clamp range.
    // For example, rate 2 becomes 1.0 and volume -0.3 becomes 0.0.
    if (method == text_to_speech::kSetRate || method == text_to_speech::kSetVolume) {
        const bool rate = method == text_to_speech::kSetRate;
        const char* name = rate ? text_to_speech::kArgRate : text_to_speech::kArgVolume;
        const std::optional<double> value = number(argument(call, name));
        if (!value)
            return badArguments(name);
        QTextToSpeech* s = speech();
        if (!s)
            return notAvailable();
        if (rate)
            s->setRate(std::clamp(*value, -1.0, 1.0));
        else
            s->setVolume(std::clamp(*value, 0.0, 1.0));
        return MethodEnvelope::ofSuccess(EncodableValue());
    }
    // Unknown methods yield nullopt, leaving the reply to the caller.
    return std::nullopt;
}

} // namespace lumaret
