#ifndef LUMARET_TESTS_HOST_WINDOWS_TEST_ENGINE_SETTINGS_H
#define LUMARET_TESTS_HOST_WINDOWS_TEST_ENGINE_SETTINGS_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumaret::test {

// What a test asks of the test engine, read from the environment once:
//   LUMARET_TEST_FAIL     "controller" | "engine" | "view": that part cannot be made
//   LUMARET_TEST_DPI      the DPI reported for every point (96 when unset)
//   LUMARET_TEST_ACTIONS  comma-separated steps run after the first frame (see AfterFirstFrameActions)
//   LUMARET_TEST_CLAIM    a top-level message number the engine answers itself, with 4242
class TestEngineSettings {
public:
    static const TestEngineSettings& Get();

    std::string fail;
    unsigned int dpi = 96;
    std::vector<std::string> actions;
    UINT claimed_message = 0;
    static constexpr std::intptr_t kClaimedResult = 4242;

private:
    TestEngineSettings();
};

} // namespace lumaret::test

#endif
