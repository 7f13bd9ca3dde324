// The test build's stand-in for the Firebase core plug-in, which the host links statically: it
// records that it was registered and with which registrar.
#include "lumaret/engine.h"
#include "test_recorder.h"

extern "C" void LumaretFirebaseCorePluginRegister(LumaretPluginRegistrarRef registrar) {
    lumaret::test::TestRecorder::Record("plugin_register LumaretFirebaseCorePluginRegister " +
                                        lumaret::test::TestRecorder::Pointer(registrar));
}
