// A stand-in plug-in library: its registration export records that it was called and with which
// registrar. The export's name comes from the build (LUMARET_STUB_REGISTER).
#include "lumaret/engine.h"
#include "test_recorder.h"

#define LUMARET_STUB_STRING_(name) #name
#define LUMARET_STUB_STRING(name) LUMARET_STUB_STRING_(name)

extern "C" __declspec(dllexport) void LUMARET_STUB_REGISTER(LumaretPluginRegistrarRef registrar) {
    lumaret::test::TestRecorder::Record(std::string("plugin_register ") +
                                        LUMARET_STUB_STRING(LUMARET_STUB_REGISTER) + " " +
                                        lumaret::test::TestRecorder::Pointer(registrar));
}
