#pragma once

#include "platform/navigation/overlay_handle.h"
#include "platform/navigation/pending_result.h"
#include "platform/navigation/route_entry.h"
#include "platform/navigation/route_guard.h"
#include "platform/navigation/route_observer.h"
#include "platform/navigation/route_settings.h"
#include "platform/navigation/snackbar_options.h"
#include "platform/registry/seam.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QWidget;

namespace lumaret {

class OverlayLayer;
class RootInputFilter;
class SnackbarView;

// The navigator: NavigationService::current(). Pages are widgets in a stack inside the attached root window;
// dialogs, bottom sheets and snack bars are overlays above the page. Nothing here runs a nested
// event loop: results are awaited (pushForResult, dialogResult).
//
// Opening a named route: its guards may redirect (a few hops at most), its binding runs inside a
// Registry::BindingScope of the route, then its page is built. A route leaving the stack releases
// its route-bound controllers after the new route's binding ran, so a controller shared by both
// survives. An unknown route opens a RouteNotFoundPage.
//
// Back: Escape, the Back key and the mouse's back button anywhere in the root window are one back
// request each (RootInputFilter, installed by attach), handled once by requestBack: the top
// overlay closes, else the top page is asked (BackRequestHandler) and popped unless it kept itself.
//
// Tests give each case a clean navigator with ScopedOverride<NavigationService> over a fresh one.
class NavigationService : public QObject, public Seam<NavigationService> {
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 5;

    NavigationService() = default;
    // Drops the stack (releasing its routes), the overlays and the snack bar.
    ~NavigationService() override;

    // The root window: pages stack inside, overlays above. Borrows it. From then on the back
    // requests of that window come here.
    void attach(QWidget* root);
    QWidget* root() const;
    void setRoutes(std::vector<RouteEntry> routes);
    void addObserver(RouteObserver* observer); // not owned
    void removeObserver(RouteObserver* observer);

    void toNamed(const QString& name, const QVariant& arguments = {});     // push a named route
    void offAllNamed(const QString& name, const QVariant& arguments = {}); // replace the whole stack
    void offNamed(const QString& name, const QVariant& arguments = {});    // replace the top route
    void push(QWidget* page, const QString& name = {});                    // takes ownership
    // Pushes and resumes with the value given to back() when the page is popped (null when it was
    // removed another way).
    QCoro::Task<QVariant> pushForResult(QWidget* page, const QString& name = {});
    void back(const QVariant& result = {}); // closes the top overlay if one is open, else pops
    // A back request of the user: closes the top overlay if one is open; otherwise the top page
    // may deal with it itself (BackRequestHandler), else it is popped as back() does.
    void requestBack();

    QString currentRoute() const; // name of the top entry ("" for unnamed pushes)
    QStringList stack() const;
    QWidget* currentPage() const;

    void updateLocale(const QLocale& locale); // emits localeChanged
    QLocale locale() const { return _locale; }

    // A newer snack bar replaces the one on screen.
    void showSnackbar(const SnackbarOptions& options);
    // Non-blocking modal overlays; take ownership of content. The handle finishes once.
    OverlayHandle* showDialog(QWidget* content, bool barrierDismissible = true);
    OverlayHandle* showBottomSheet(QWidget* content, bool barrierDismissible = true);
    bool isOverlayOpen() const;
    // The snack bar on screen, if any (diagnostics and tests).
    SnackbarView* currentSnackbar() const;

signals:
    void routeChanged(const QString& route);
    void localeChanged(const QLocale& locale);
    void snackbarShown(const QString& title, const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct StackItem {
        QString name;
        QPointer<QWidget> page;
        std::shared_ptr<PendingResult> result;
    };
    struct Built {
        QString name;
        QWidget* page = nullptr;
    };

    friend class Seam<NavigationService>;
    static NavigationService& processDefault();
    QStackedWidget* pages();
    QWidget* overlayHost();
    const RouteEntry* findRoute(const QString& name) const;
    std::optional<Built> build(RouteSettings settings);
    void pushItem(StackItem item);
    // Deletes the pages of items that left the stack, ends their results and releases their
    // routes unless a route of that name is still on the stack.
    void dispose(std::vector<StackItem> gone);
    void showTop();
    OverlayHandle* showOverlay(int kind, QWidget* content, bool barrierDismissible);
    void closeAllOverlays();
    void placeOverlays();
    QCoro::Task<> hideSnackbarLater(QPointer<SnackbarView> view, std::chrono::milliseconds after);

    template <class F> void notify(F&& call) {
        const auto observers = _observers;
        for (RouteObserver* observer : observers)
            call(*observer);
    }

    QPointer<QWidget> _root;
    RootInputFilter* _inputFilter = nullptr;
    QPointer<QStackedWidget> _pages;
    std::vector<RouteEntry> _routes;
    std::vector<RouteObserver*> _observers;
    std::vector<StackItem> _stack;
    std::vector<QPointer<OverlayHandle>> _overlays;
    QPointer<SnackbarView> _snackbar;
    QLocale _locale;
};

// Await a dialog: QVariant r = co_await dialogResult(handle). Null for a null handle.
QCoro::Task<QVariant> dialogResult(OverlayHandle* handle);

} // namespace lumaret
