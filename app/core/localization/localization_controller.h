#pragma once

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace lumaret {

class LocalizationService;

// Keeps the current UI language ("th" or "en") as an observable value, switches it at run time
// and remembers the choice for the next start. Registered permanently by start-up.
class LocalizationController : public Controller {
public:
    // Borrows the process-wide service.
    explicit LocalizationController(LocalizationService& localization);

    // The registered instance (throws when start-up has not registered it).
    static LocalizationController& to();

    // Takes the saved language, or Thai when none is saved.
    void onInit() override;

    // Switches the service's table (which updates the application locale through its callback),
    // updates the application locale, publishes the code, then stores it. Choosing the current
    // language again stores it again and changes nothing on screen. A failed save reaches the
    // caller after the switch has taken effect.
    QCoro::Task<> changeLanguage(QString code);

    LocalizationService& localization;
    Rx<QString> currentLanguage;
};

} // namespace lumaret
