#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <vector>

namespace lumaret {

class RouteObserver;

// The app's analytics facade. Inactive until init() has succeeded: until then every call returns
// at once without effect, so callers never guard their calls. While active, a failing platform
// call reaches the caller.
class AnalyticsService {
public:
    // Enables collection on the default app's analytics and makes the screen-view observer; sets
    // the active flag last. A failure propagates (start-up's Firebase group catches it).
    static QCoro::Task<> init();
    static bool isInitialized();

    // The route observers for the navigation service: the screen-view observer once active, else
    // none. The observers stay owned by the facade.
    static std::vector<RouteObserver*> navigatorObservers();

    static QCoro::Task<> logEvent(QString name, QVariantMap parameters = {});
    static QCoro::Task<> logSearch(QString searchTerm);
    static QCoro::Task<> logScreenView(QString screenClass, QString screenName);
    // "select_content" for the book, then "open_book", in this order.
    static QCoro::Task<> logOpenBook(QString bookId, QString bookTitle);
    static QCoro::Task<> logLogin();
    static QCoro::Task<> logLogout();
    static QCoro::Task<> setUserId(QString id);
    static QCoro::Task<> clearUserId();
    static QCoro::Task<> setUserProperty(QString name, QString value);

    // Back to inactive, dropping the instance and the observer (tests, shut-down). The caller
    // removes the observer from navigation first.
    static void reset();
};

} // namespace lumaret
