#pragma once

#include "core/services/framework_error_details.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace lumaret {

// The app's crash-reporting facade. Inactive until init() has succeeded: until then every call
// returns at once without effect. While active, a failing awaited call reaches its caller; the
// calls that are not awaited send their failure to the uncaught-error hook.
class CrashlyticsService {
public:
    // Enables collection on the default app's crash reporting; sets the active flag last. Fails
    // where no native side answers (the desktop hosts), and then stays inactive.
    static QCoro::Task<> init();
    static bool isInitialized();

    // Adds a line to the breadcrumb log of later reports; not awaited.
    static void log(QString message);
    // Records an error with no extra information lines.
    static QCoro::Task<> recordError(std::exception_ptr error, QString stackTrace, bool fatal,
                                     std::optional<QString> reason = std::nullopt);
    // Records a toolkit error as a non-fatal or fatal report; not awaited.
    static void recordFrameworkError(FrameworkErrorDetails details);
    static void recordFrameworkFatalError(FrameworkErrorDetails details);
    // Clears the report's user identifier (logout).
    static QCoro::Task<> setUserIdentifier();

    // Back to inactive (tests, shut-down).
    static void reset();
};

} // namespace lumaret
