/*
 * Links the localization service, the navigation locale and the saved preference for the UI
 * language.
 */
#include "core/localization/localization_controller.h"

#include "core/localization/localization_service.h"
#include "core/storage/app_prefs.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QLocale>

namespace lumaret {

LocalizationController::LocalizationController(LocalizationService& service) : localization(service) {}

LocalizationController& LocalizationController::to() {
    return *Registry::instance().find<LocalizationController>();
}

void LocalizationController::onInit() {
    // Without a registered AppPrefs there is nothing saved to read, so Thai is used.
    currentLanguage.set(Registry::instance().isRegistered<AppPrefs>() ? registered<AppPrefs>().language()
                                                                      : QStringLiteral("th"));
}

QCoro::Task<> LocalizationController::changeLanguage(QString code) {
    localization.changeLanguage(code);
    NavigationService::current().updateLocale(QLocale(code));
    // currentLanguage is set before the await, so observers see the new code while the save is
    // still pending.
    currentLanguage.set(code);
    // The registry keeps this controller for the whole run, so nothing here outlives it.
    co_await registered<AppPrefs>().setLanguage(code);
}

} // namespace lumaret
