#pragma once

#include <lumaret/engine.h>

namespace lumaret {

// Fetches each built plug-in's registrar by its key and registers the plug-in, in the fixed order.
void registerPlugins(LumaretEngineRef engine);

} // namespace lumaret
