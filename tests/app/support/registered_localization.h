#pragma once

#include "core/localization/localization_service.h"

#include "platform/registry/registry.h"

#include <memory>

namespace lumaret::test {

// The localization service as start-up registers it (for the whole run), for tests that show
// screen texts without running start-up: registered on first use, and again once a test dropped
// the registry.
inline LocalizationService& registeredLocalization() {
    Registry& registry = Registry::instance();
    if (!registry.isRegistered<LocalizationService>())
        registry.put(std::make_unique<LocalizationService>(), true);
    return registered<LocalizationService>();
}

} // namespace lumaret::test
