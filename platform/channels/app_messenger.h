#pragma once

#include <lumaret/engine.h>

namespace lumaret {

// The application side of the engine's messenger, for the whole process. Start-up sets it from
// the engine context before anything makes a channel; tests set the app side of a messenger pair
// (and reset it to nullptr before destroying the pair).
class AppMessenger {
public:
    static void set(LumaretMessengerRef messenger);
    static LumaretMessengerRef get();
};

} // namespace lumaret
