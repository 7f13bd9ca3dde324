#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace lumaret {

// One language's texts by key, in the order the translators keep them.
using TranslationTable = std::vector<std::pair<QString, QString>>;

// The two tables of the UI vocabulary. Thai is the default language; the English table has the
// same keys in the same order except "digitalbook_shelf", which is shown as its key in English.
struct AppTranslations {
    static const TranslationTable& thai();
    static const TranslationTable& english();
    // Both, as the localization service takes them: Thai ("th") first, English ("en") second.
    static std::vector<std::pair<QString, TranslationTable>> tables() {
        return {{QStringLiteral("th"), thai()}, {QStringLiteral("en"), english()}};
    }
};

} // namespace lumaret
