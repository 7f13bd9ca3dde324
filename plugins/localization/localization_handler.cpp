/*
 * Answers the two localization methods from the chosen locale and returns nullopt for any other
 * method name.
 */
#include "localization_handler.h"

#include "lumaret/plugins/localization_channel.h"

namespace lumaret {

std::optional<EncodableValue> LocalizationHandler::handle(const MethodCall& call) const {
    // QLocale::name() separates with an underscore, so "th_TH" is sent as "th-TH".
    if (call.method == localization::kGetSystemLocale)
        return EncodableValue(locale().name().replace(QLatin1Char('_'), QLatin1Char('-')).toStdString());
    if (call.method == localization::kGetPreferredLanguages) {
        EncodableList languages;
        for (const QString& language : locale().uiLanguages())
            languages.emplace_back(language.toStdString());
        return EncodableValue(std::move(languages));
    }
    return std::nullopt;
}

} // namespace lumaret
