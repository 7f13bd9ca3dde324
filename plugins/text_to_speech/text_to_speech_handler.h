#pragma once

#include <codec/encodable_value.h>
#include <codec/method_call.h>
#include <codec/method_envelope.h>

#include <memory>
#include <optional>

class QTextToSpeech;

namespace lumaret {

// Answers the text-to-speech channel with Qt TextToSpeech and the first speech engine the system
// offers. Without an engine (or one that failed to start) every call but stop answers
// "not_available".
class TextToSpeechHandler {
public:
    TextToSpeechHandler();
    ~TextToSpeechHandler();
    TextToSpeechHandler(const TextToSpeechHandler&) = delete;
    TextToSpeechHandler& operator=(const TextToSpeechHandler&) = delete;

    // nullopt for a method the channel does not know.
    std::optional<MethodEnvelope> handle(const MethodCall& call);

    bool isAvailable();

private:
    QTextToSpeech* speech();

    std::unique_ptr<QTextToSpeech> _speech;
    bool _tried = false;
};

} // namespace lumaret
