#pragma once

#include <lumaret/engine.h>

namespace lumaret {

// Runs the application's start-up on the engine's event loop (the steps go on asynchronously
// after this returns). Returns 0 when start-up was scheduled.
int runApp(const LumaretAppContext* context);

} // namespace lumaret
