#pragma once

#include "platform/registry/seam.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace lumaret {

// The speech-to-text service: one shared instance, SpeechToText::current(). This platform has no
// recogniser, so the process default answers "not available"; tests put a stand-in in place.
class SpeechToText : public Seam<SpeechToText> {
public:
    using ResultHandler = std::function<void(const QString& words, bool isFinal)>;

    virtual ~SpeechToText() = default;

    // Whether recognition can be used; may throw when the recogniser fails to start.
    virtual QCoro::Task<bool> initialize();
    // Starts listening; each recognition result goes to onResult until stop(). May throw.
    virtual void listen(ResultHandler onResult);
    virtual void stop();
    virtual bool isListening() const { return false; }

private:
    friend class Seam<SpeechToText>;
    static SpeechToText& processDefault();
};

} // namespace lumaret
