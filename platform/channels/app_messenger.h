#pragma once

#include "platform/registry/seam.h"

#include <lumaret/engine.h>

#include <atomic>

namespace lumaret {

// The application side of the engine's messenger: AppMessenger::current().messenger(). Start-up
// sets the process default from the engine context before anything makes a channel; tests put an
// AppMessenger over the app side of a messenger pair in place (ScopedOverride<AppMessenger>) and
// end that override before destroying the pair.
class AppMessenger : public Seam<AppMessenger> {
public:
    explicit AppMessenger(LumaretMessengerRef messenger = nullptr) : _messenger(messenger) {}

    LumaretMessengerRef messenger() const { return _messenger; }
    void set(LumaretMessengerRef messenger) { _messenger = messenger; }

private:
    friend class Seam<AppMessenger>;
    static AppMessenger& processDefault();

    // Read by whichever thread makes a channel.
    std::atomic<LumaretMessengerRef> _messenger;
};

} // namespace lumaret
