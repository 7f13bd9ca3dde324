#pragma once

#include "core/localization/localization_service.h"

namespace lumaret {

// A screen text by key in the current language (see LocalizationService::text).
inline QString trKey(const QString& key, const QStringList& args = {}) {
    return LocalizationService::instance().text(key, args);
}

} // namespace lumaret
