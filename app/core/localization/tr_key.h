#pragma once

#include "core/localization/localization_service.h"

#include "platform/registry/registry.h"

namespace lumaret {

// A screen text by key in the current language (see LocalizationService::text), from the
// localization service that start-up registers.
inline QString trKey(const QString& key, const QStringList& args = {}) {
    return registered<LocalizationService>().text(key, args);
}

} // namespace lumaret
