// A stand-in for the application code: it has no default entry point, and one that fails.
#include <lumaret/engine.h>

extern "C" LUMARET_EXPORT int lumaret_test_failing_entry(const LumaretAppContext*) { return 3; }
