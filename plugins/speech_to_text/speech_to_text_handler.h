#pragma once

#include <codec/encodable_value.h>
#include <codec/method_call.h>
#include <codec/method_envelope.h>

#include <optional>

namespace lumaret {

// Answers the speech-to-text channel. No recogniser ships with this desktop, so recognition is
// reported as not available and listening is refused; stopping is harmless.
class SpeechToTextHandler {
public:
    // nullopt for a method the channel does not know.
    std::optional<MethodEnvelope> handle(const MethodCall& call) const;
};

} // namespace lumaret
