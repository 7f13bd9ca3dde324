/*
 * Reads the test engine's settings from environment variables once, on the first Get; changes made
 * to the environment after that are not seen.
 */
#include "test_engine_settings.h"

#include <cstdlib>
#include <sstream>

namespace lumaret::test {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

const TestEngineSettings& TestEngineSettings::Get() {
    static const TestEngineSettings settings;
    return settings;
}

TestEngineSettings::TestEngineSettings() {
    fail = Environment("LUMARET_TEST_FAIL");
    if (const std::string value = Environment("LUMARET_TEST_DPI"); !value.empty()) {
        // Base 10; text that does not start with digits gives 0.
        dpi = static_cast<unsigned int>(std::strtoul(value.c_str(), nullptr, 10));
    }
    if (const std::string value = Environment("LUMARET_TEST_CLAIM"); !value.empty()) {
        // Base 0 accepts decimal, 0x hex or leading-0 octal, so "0x1D" gives 29.
        claimed_message = static_cast<UINT>(std::strtoul(value.c_str(), nullptr, 0));
    }
    std::istringstream steps(Environment("LUMARET_TEST_ACTIONS"));
    // Empty pieces are skipped, so "state,,close," gives two steps.
    for (std::string step; std::getline(steps, step, ',');) {
        if (!step.empty()) {
            actions.push_back(step);
        }
    }
}

} // namespace lumaret::test
