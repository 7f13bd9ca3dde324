/*
 * Process default for a platform without a recogniser: initialize reports unavailable, and listen
 * and stop do nothing.
 */
#include "core/services/speech_to_text.h"

namespace lumaret {

QCoro::Task<bool> SpeechToText::initialize() {
    co_return false;
}

void SpeechToText::listen(ResultHandler) {}

void SpeechToText::stop() {}

SpeechToText& SpeechToText::processDefault() {
    static SpeechToText instance;
    return instance;
}

} // namespace lumaret
