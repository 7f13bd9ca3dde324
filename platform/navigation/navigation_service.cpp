/*
 * Implements the navigator: a stack of named page widgets shown one at a time in a QStackedWidget
 * inside the attached root, with dialogs, bottom sheets and a snack bar stacked above it. Named
 * opens go through build, which follows guard redirects, runs the route's binding and page factory
 * inside a registry scope, and then pushItem appends and shows the page. Every item that leaves
 * the stack passes through dispose, which deletes its page, completes its pending result and
 * releases its registry route once no entry of that name remains. Each change updates _stack
 * first, then notifies observers, then emits routeChanged. Open overlays are tracked in _overlays;
 * back and requestBack close the newest overlay before touching the page stack.
 */
#include "platform/navigation/navigation_service.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/back_request_handler.h"
#include "platform/navigation/overlay_layer.h"
#include "platform/navigation/root_input_filter.h"
#include "platform/navigation/route_not_found_page.h"
#include "platform/navigation/snackbar_view.h"
#include "platform/registry/registry.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace lumaret {

// Built lazily on the first call; initialisation of a function-local static is thread-safe in
// C++11.
NavigationService& NavigationService::processDefault() {
    // Never destroyed: it may hold widgets, and widgets must not outlive the application object.
    static auto* service = new NavigationService;
    return *service;
}

QWidget* NavigationService::root() const {
    return _root.data();
}

// Without a root the stacked widget has no parent; with one it joins the root's layout, which gets
// a zero-margin box layout if it has none, and lower() keeps it beneath overlays and the snack
// bar, which are siblings under the same root.
QStackedWidget* NavigationService::pages() {
    if (!_pages) {
        _pages = new QStackedWidget(_root.data());
        _pages->setObjectName(QStringLiteral("navigationPages"));
        if (_root) {
            if (!_root->layout()) {
                auto* layout = new QVBoxLayout(_root);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
            }
            _root->layout()->addWidget(_pages);
            _pages->lower();
        }
    }
    return _pages;
}

QWidget* NavigationService::overlayHost() {
    // Before attach there is no root, so overlays and snack bars are parented to the page stack
    // instead.
    return _root ? _root.data() : pages();
}

// Re-attaching the same root does nothing. Attaching another root moves the resize filter from the
// old root to the new one, while the application-wide input filter is installed only on the first
// attach.
void NavigationService::attach(QWidget* root) {
    if (_root == root)
        return;
    if (_root)
        _root->removeEventFilter(this);
    _root = root;
    QStackedWidget* old = _pages.data();
    _pages = nullptr;
    QStackedWidget* fresh = pages();
    // Pages opened before the window existed move into it.
    if (old) {
        // Always taking index 0 keeps the pages in stack order inside the new container.
        while (old->count() > 0) {
            QWidget* page = old->widget(0);
            old->removeWidget(page);
            fresh->addWidget(page);
        }
        old->deleteLater();
    }
    // A fresh QStackedWidget shows the first widget added, which is the bottom page, so the top
    // page has to be selected again.
    showTop();
    if (_root)
        _root->installEventFilter(this);
    if (!_inputFilter) {
        _inputFilter = new RootInputFilter(*this);
        qApp->installEventFilter(_inputFilter);
    }
}

void NavigationService::setRoutes(std::vector<RouteEntry> routes) {
    _routes = std::move(routes);
}

// Null and already-registered observers are ignored, so each observer is notified at most once per
// change.
void NavigationService::addObserver(RouteObserver* observer) {
    if (observer && std::find(_observers.begin(), _observers.end(), observer) == _observers.end())
        _observers.push_back(observer);
}

void NavigationService::removeObserver(RouteObserver* observer) {
    _observers.erase(std::remove(_observers.begin(), _observers.end(), observer), _observers.end());
}

// With duplicate names the first entry wins.
const RouteEntry* NavigationService::findRoute(const QString& name) const {
    auto it =
        std::find_if(_routes.begin(), _routes.end(), [&](const RouteEntry& e) { return e.name == name; });
    return it == _routes.end() ? nullptr : &*it;
}

// Guards run in order and the first non-empty redirect wins. Up to kMaxRedirects redirects are
// followed: with 5, the redirects seen at hops 0 to 4 are taken and the sixth is cut. A cut, or a
// redirect to an unknown name, ends with a RouteNotFoundPage for the last name reached.
std::optional<NavigationService::Built> NavigationService::build(RouteSettings settings) {
    const RouteEntry* entry = findRoute(settings.name);
    for (int hop = 0; entry; ++hop) {
        std::optional<RouteSettings> redirect;
        try {
            for (const auto& guard : entry->guards) {
                // The assignment stores the guard's answer; null guards are skipped.
                if (guard && (redirect = guard->redirect(settings)))
                    break;
            }
        } catch (...) {
            // A guard that cannot decide opens nothing rather than the page it guards.
            reportUncaughtError(std::current_exception(),
                                QStringLiteral("navigation: guard of ") + settings.name);
            return std::nullopt;
        }
        if (!redirect)
            break;
        if (hop >= kMaxRedirects) {
            // A guard that keeps sending elsewhere must not show the page it guards.
            qWarning().noquote() << "navigation: redirect loop cut at" << settings.name;
            entry = nullptr;
            break;
        }
        settings = std::move(*redirect);
        entry = findRoute(settings.name);
    }

    if (!entry) {
        qWarning().noquote() << "navigation: route not found:" << settings.name;
        // The not-found page is returned like any route, so callers push it under the requested
        // name.
        return Built{settings.name, new RouteNotFoundPage(settings.name)};
    }
    try {
        // Whatever the binding or the page registers belongs to this route.
        Registry::BindingScope scope(Registry::instance(), settings.name);
        if (entry->binding)
            entry->binding();
        // A route without a factory, or a factory returning null, still opens, showing an empty
        // widget.
        QWidget* page = entry->page ? entry->page(settings) : nullptr;
        if (!page)
            page = new QWidget;
        if (page->objectName().isEmpty())
            page->setObjectName(settings.name);
        return Built{settings.name, page};
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("navigation: opening ") + settings.name);
        // Anything the failed binding registered goes again, unless the route is already open.
        const bool onStack = std::any_of(_stack.begin(), _stack.end(),
                                         [&](const StackItem& i) { return i.name == settings.name; });
        if (!onStack)
            Registry::instance().releaseRoute(settings.name);
        return std::nullopt;
    }
}

// The widget joins the container before the item joins _stack, so showTop can select it.
void NavigationService::pushItem(StackItem item) {
    pages()->addWidget(item.page);
    _stack.push_back(std::move(item));
    showTop();
}

void NavigationService::showTop() {
    // A top page already deleted elsewhere leaves the current widget unchanged.
    if (_stack.empty() || !_stack.back().page)
        return;
    pages()->setCurrentWidget(_stack.back().page);
}

// Callers must already have removed the items from _stack, since stillOpen checks the remaining
// stack. The released set stops a name that occurs twice in one batch from being released twice.
void NavigationService::dispose(std::vector<StackItem> gone) {
    std::set<QString> released;
    for (StackItem& item : gone) {
        if (QWidget* page = item.page.data()) {
            if (_pages)
                _pages->removeWidget(page);
            page->hide();
            page->deleteLater();
        }
        // Completing with a null value only matters when nothing completed it first; back()
        // completes before disposing, so its value wins.
        if (item.result)
            item.result->complete({});
        // Unnamed pushes have no route to release.
        if (item.name.isEmpty() || released.count(item.name))
            continue;
        const bool stillOpen = std::any_of(_stack.begin(), _stack.end(),
                                           [&](const StackItem& i) { return i.name == item.name; });
        if (!stillOpen) {
            released.insert(item.name);
            Registry::instance().releaseRoute(item.name);
        }
    }
}

void NavigationService::toNamed(const QString& name, const QVariant& arguments) {
    // A failed build leaves the stack and observers untouched.
    auto built = build({name, arguments});
    if (!built)
        return;
    // Read before the push, otherwise it would already be the new route.
    const QString previous = currentRoute();
    pushItem({built->name, built->page, nullptr});
    notify([&](RouteObserver& o) { o.didPush(built->name, previous); });
    emit routeChanged(built->name);
}

void NavigationService::offNamed(const QString& name, const QVariant& arguments) {
    // The new route is built before the old top is removed, so the new binding runs before dispose
    // releases the old route and a controller they share survives.
    auto built = build({name, arguments});
    if (!built)
        return;
    std::vector<StackItem> gone;
    if (!_stack.empty()) {
        gone.push_back(std::move(_stack.back()));
        _stack.pop_back();
    }
    pushItem({built->name, built->page, nullptr});
    // Observers are notified while gone still holds the old item; dispose moves it away
    // afterwards.
    if (gone.empty())
        notify([&](RouteObserver& o) { o.didPush(built->name, QString()); });
    else
        notify([&](RouteObserver& o) { o.didReplace(built->name, gone.front().name); });
    dispose(std::move(gone));
    emit routeChanged(built->name);
}

void NavigationService::offAllNamed(const QString& name, const QVariant& arguments) {
    auto built = build({name, arguments});
    if (!built)
        return;
    // Dialogs belong to the screens being replaced (sign-out from a dialog, for one).
    closeAllOverlays();
    // Cleared after the move because a moved-from vector is only guaranteed to be valid, not
    // empty.
    std::vector<StackItem> gone = std::move(_stack);
    _stack.clear();
    const QString oldTop = gone.empty() ? QString() : gone.back().name;
    pushItem({built->name, built->page, nullptr});
    if (gone.empty())
        notify([&](RouteObserver& o) { o.didPush(built->name, QString()); });
    else
        notify([&](RouteObserver& o) { o.didReplace(built->name, oldTop); });
    // Newest first, as they would have been popped.
    std::reverse(gone.begin(), gone.end());
    dispose(std::move(gone));
    emit routeChanged(built->name);
}

// A null page is ignored. Unlike named routes, every direct push gets a PendingResult so
// pushForResult can await it.
void NavigationService::push(QWidget* page, const QString& name) {
    if (!page)
        return;
    if (page->objectName().isEmpty() && !name.isEmpty())
        page->setObjectName(name);
    const QString previous = currentRoute();
    pushItem({name, page, std::make_shared<PendingResult>()});
    notify([&](RouteObserver& o) { o.didPush(name, previous); });
    emit routeChanged(name);
}

QCoro::Task<QVariant> NavigationService::pushForResult(QWidget* page, const QString& name) {
    if (!page)
        co_return QVariant();
    push(page, name);
    // pushItem has just appended this page, so the back of the stack is its item. The awaiter
    // holds the shared state, so it outlives dispose.
    std::shared_ptr<PendingResult> result = _stack.back().result;
    PendingResult::Awaiter popped = result->awaiter();
    co_return co_await popped;
}

void NavigationService::back(const QVariant& result) {
    // Overlays take priority. A null handle at the back still consumes the call, so nothing is
    // popped.
    if (!_overlays.empty()) {
        if (OverlayHandle* top = _overlays.back().data())
            top->close(result);
        return;
    }
    if (_stack.size() <= 1) {
        // The first page has nothing beneath it; leaving the app is the window's business.
        qDebug() << "navigation: back on the first page ignored";
        return;
    }
    StackItem popped = std::move(_stack.back());
    _stack.pop_back();
    // The page beneath is shown before the popped page is deleted.
    showTop();
    // Completing here, before dispose, makes the caller's value the awaited result rather than the
    // null that dispose would supply.
    if (popped.result)
        popped.result->complete(result);
    const QString top = currentRoute();
    notify([&](RouteObserver& o) { o.didPop(popped.name, top); });
    std::vector<StackItem> gone;
    gone.push_back(std::move(popped));
    dispose(std::move(gone));
    emit routeChanged(top);
}

void NavigationService::requestBack() {
    // An open overlay skips the page's own back handler entirely.
    if (!_overlays.empty()) {
        back();
        return;
    }
    if (auto* handler = dynamic_cast<BackRequestHandler*>(currentPage());
        handler && handler->handleBackRequest())
        return;
    back();
}

QString NavigationService::currentRoute() const {
    return _stack.empty() ? QString() : _stack.back().name;
}

QStringList NavigationService::stack() const {
    QStringList names;
    for (const StackItem& item : _stack)
        names << item.name;
    return names;
}

QWidget* NavigationService::currentPage() const {
    return _stack.empty() ? nullptr : _stack.back().page.data();
}

void NavigationService::updateLocale(const QLocale& locale) {
    _locale = locale;
    if (_root)
        _root->setLocale(locale);
    emit localeChanged(locale);
}

void NavigationService::showSnackbar(const SnackbarOptions& options) {
    // Only one snack bar exists at a time; each view's timer holds a QPointer to that view, so an
    // older timer never hides a newer snack bar.
    if (SnackbarView* old = _snackbar.data()) {
        old->hide();
        old->deleteLater();
    }
    auto* view = new SnackbarView(options, overlayHost());
    _snackbar = view;
    view->place(overlayHost()->size());
    view->show();
    view->raise();
    emit snackbarShown(options.title, options.message);
    fireAndForget(hideSnackbarLater(view, options.duration), QStringLiteral("navigation: snack bar"));
}

QCoro::Task<> NavigationService::hideSnackbarLater(QPointer<SnackbarView> view,
                                                   std::chrono::milliseconds after) {
    co_await Clock::current().sleep(after);
    if (SnackbarView* alive = view.data()) {
        alive->hide();
        alive->deleteLater();
    }
}

SnackbarView* NavigationService::currentSnackbar() const {
    return _snackbar.data();
}

OverlayHandle* NavigationService::showOverlay(int kind, QWidget* content, bool barrierDismissible) {
    if (!content)
        return nullptr;
    QWidget* host = overlayHost();
    // The int is cast back to OverlayLayer::Kind, so callers must pass one of its values.
    auto* layer = new OverlayLayer(static_cast<OverlayLayer::Kind>(kind), content, barrierDismissible, host);
    auto* handle = new OverlayHandle(layer, content, this);
    layer->setHandle(handle);
    // Connected before anyone else sees the handle: the overlay list is up to date when the
    // caller's finished handler runs (a confirm action may open the next dialog at once).
    connect(handle, &OverlayHandle::finished, this, [this, handle] {
        // Dead pointers are pruned along with the finished handle.
        _overlays.erase(
            std::remove_if(_overlays.begin(), _overlays.end(),
                           [handle](const QPointer<OverlayHandle>& h) { return !h || h == handle; }),
            _overlays.end());
    });
    _overlays.push_back(handle);
    layer->setGeometry(host->rect());
    layer->show();
    layer->raise();
    layer->placeContent();
    // A snack bar stays visible above the new barrier.
    if (_snackbar)
        _snackbar->raise();
    content->setFocus();
    // If the content cannot take focus, the layer takes it, so Escape still reaches the layer's
    // key handler.
    if (!layer->hasFocus() && !layer->isAncestorOf(QApplication::focusWidget()))
        layer->setFocus();
    return handle;
}

OverlayHandle* NavigationService::showDialog(QWidget* content, bool barrierDismissible) {
    return showOverlay(static_cast<int>(OverlayLayer::Kind::Dialog), content, barrierDismissible);
}

OverlayHandle* NavigationService::showBottomSheet(QWidget* content, bool barrierDismissible) {
    return showOverlay(static_cast<int>(OverlayLayer::Kind::BottomSheet), content, barrierDismissible);
}

bool NavigationService::isOverlayOpen() const {
    // Only handles still open count; a handle that has finished but not yet been deleted does not.
    return std::any_of(_overlays.begin(), _overlays.end(),
                       [](const QPointer<OverlayHandle>& h) { return h && h->isOpen(); });
}

void NavigationService::closeAllOverlays() {
    // Iterates a copy because each close emits finished, whose handler erases from _overlays.
    // Closing runs newest first, and the final clear drops any handles left behind.
    auto open = _overlays;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (OverlayHandle* handle = it->data())
            handle->close();
    _overlays.clear();
}

void NavigationService::placeOverlays() {
    if (!_root)
        return;
    // Overlays and the snack bar are children of the root, so they are resized by hand to follow
    // it.
    for (const auto& handle : _overlays)
        if (handle && handle->layer())
            handle->layer()->setGeometry(_root->rect());
    if (_snackbar)
        _snackbar->place(_root->size());
}

bool NavigationService::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _root && event->type() == QEvent::Resize)
        placeOverlays();
    // Only observes the event and never consumes it.
    return QObject::eventFilter(watched, event);
}

NavigationService::~NavigationService() {
    // Overlays and the snack bar go first, then the pages are disposed newest first, releasing
    // their routes.
    closeAllOverlays();
    if (SnackbarView* snack = _snackbar.data()) {
        snack->hide();
        snack->deleteLater();
    }
    _snackbar = nullptr;
    std::vector<StackItem> gone = std::move(_stack);
    _stack.clear();
    std::reverse(gone.begin(), gone.end());
    dispose(std::move(gone));
}

QCoro::Task<QVariant> dialogResult(OverlayHandle* handle) {
    if (!handle)
        co_return QVariant();
    // Taken now: the handle deletes itself once finished.
    std::shared_ptr<PendingResult> result = handle->pendingResult();
    // If the overlay has already closed, await_ready is true and the stored result is returned at
    // once.
    PendingResult::Awaiter closed = result->awaiter();
    co_return co_await closed;
}

} // namespace lumaret
