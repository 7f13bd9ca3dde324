// A stand-in for the application code: no default entry point, one entry that fails and one
// that succeeds and remembers what it was given.
#include <lumaret/engine.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> seenArguments;
std::string seenAssets;
} // namespace

extern "C" LUMARET_EXPORT int lumaret_test_failing_entry(const LumaretAppContext*) {
    return 3;
}

extern "C" LUMARET_EXPORT int lumaret_test_quiet_entry(const LumaretAppContext* context) {
    seenArguments.assign(context->argv, context->argv + context->argc);
    seenAssets = context->assets_path;
    return context->root_widget && context->messenger && context->engine ? 0 : 1;
}

// What the last quiet entry saw: the arguments, then the assets path; nullptr past the end.
extern "C" LUMARET_EXPORT const char* lumaret_test_seen(int index) {
    if (index >= 0 && index < static_cast<int>(seenArguments.size()))
        return seenArguments[static_cast<size_t>(index)].c_str();
    return index == static_cast<int>(seenArguments.size()) ? seenAssets.c_str() : nullptr;
}
