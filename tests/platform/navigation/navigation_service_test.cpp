/*
 * Tests for NavigationService. Each test installs a fresh service through ScopedOverride, clears
 * the registry and the lifecycle log, attaches a shown 800x600 root widget and registers a route
 * table with guards, bindings and page factories. The tests drive the service with offAllNamed,
 * toNamed, offNamed, back and pushForResult, then check the stack of route names, the current
 * page, the registry's controllers, observer callbacks and signals. Controllers write their init
 * and close into one shared log, so the order of these calls across routes can be asserted.
 */
#include "platform/navigation/navigation_service.h"

#include "platform/navigation/route_not_found_page.h"
#include "platform/registry/registry.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

// A function-local static, so every RecordingController instantiation appends to the same list. It
// outlives each test, which is why SetUp clears it.
QStringList& lifecycle() {
    static QStringList log;
    return log;
}

// Each N is a distinct type, so the registry holds SharedController and ProfileController
// separately, and the log tells them apart as "init 1" or "close 2".
template <int N> class RecordingController : public Controller {
public:
    void onInit() override { lifecycle() << QStringLiteral("init %1").arg(N); }
    void onClose() override { lifecycle() << QStringLiteral("close %1").arg(N); }
};
using SharedController = RecordingController<1>;
using ProfileController = RecordingController<2>;

// Always redirects. It reads the fixture's _loggedIn through a reference, so a test can flip the
// flag between navigations without rebuilding the route table.
class FlagGuard : public RouteGuard {
public:
    explicit FlagGuard(const bool& loggedIn) : _loggedIn(loggedIn) {}
    std::optional<RouteSettings> redirect(const RouteSettings&) override {
        return RouteSettings{_loggedIn ? QStringLiteral("/home") : QStringLiteral("/login"), {}};
    }

private:
    // A reference, so this guard must not be asked after the fixture's bool is gone.
    const bool& _loggedIn;
};

// Redirects unconditionally to one target. The two loop routes use it to point at each other.
class SendTo : public RouteGuard {
public:
    explicit SendTo(QString target) : _target(std::move(target)) {}
    std::optional<RouteSettings> redirect(const RouteSettings&) override {
        return RouteSettings{_target, {}};
    }

private:
    QString _target;
};

// Fails inside the guard with a RegistryError; guardThatThrowsOpensNothing expects the navigation
// to leave the stack untouched.
class ThrowingGuard : public RouteGuard {
public:
    std::optional<RouteSettings> redirect(const RouteSettings&) override {
        throw RegistryError("not registered: AuthManager");
    }
};

class RecordingObserver : public RouteObserver {
public:
    QStringList events;
    // The previous route is empty for the first page, which gives "push /home over " with a
    // trailing space.
    void didPush(const QString& r, const QString& p) override { events << "push " + r + " over " + p; }
    void didPop(const QString& r, const QString& p) override { events << "pop " + r + " to " + p; }
    void didReplace(const QString& n, const QString& o) override { events << "replace " + o + " by " + n; }
};

// A route whose page is an empty QWidget, with an optional binding and no guards.
RouteEntry plainRoute(const QString& name, std::function<void()> binding = {}) {
    return RouteEntry{name, [](const RouteSettings&) { return new QWidget; }, std::move(binding), {}};
}

void shareShelf() {
    // lazyPut registers a factory only, so SharedController is built and logs "init 1" at its
    // first find. A second lazyPut while one exists keeps that instance.
    Registry::instance().lazyPut<SharedController>([] { return std::make_unique<SharedController>(); });
}

void flushDeletes() {
    // Delivers pending deleteLater events so that pages removed by navigation are really destroyed
    // before QPointer checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class NavigationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        lifecycle().clear();
        _navigation.emplace(std::make_unique<NavigationService>());
        Registry::instance().reset();
        _root = std::make_unique<QWidget>();
        _root->resize(800, 600);
        nav().attach(_root.get());
        _root->show();
        nav().setRoutes({
            RouteEntry{"/",
                       [](const RouteSettings&) { return new QWidget; },
                       {},
                       {std::make_shared<FlagGuard>(_loggedIn)}},
            plainRoute("/login"),
            plainRoute("/home", shareShelf),
            plainRoute("/shelf", shareShelf),
            plainRoute("/profile", [] { Registry::instance().put(std::make_unique<ProfileController>()); }),
            RouteEntry{"/loop-a", {}, {}, {std::make_shared<SendTo>("/loop-b")}},
            RouteEntry{"/loop-b", {}, {}, {std::make_shared<SendTo>("/loop-a")}},
            RouteEntry{"/guarded",
                       [](const RouteSettings&) { return new QWidget; },
                       {},
                       {std::make_shared<ThrowingGuard>()}},
        });
    }
    // The service is dropped first, before the registry reset and before the root widget it was
    // attached to is destroyed; the flush then runs the deferred deletions this causes.
    void TearDown() override {
        _navigation.reset();
        Registry::instance().reset();
        _root.reset();
        flushDeletes();
    }
    static NavigationService& nav() { return NavigationService::current(); }

    std::optional<ScopedOverride<NavigationService>> _navigation;

    bool _loggedIn = false;
    std::unique_ptr<QWidget> _root;
};

TEST_F(NavigationServiceTest, rootGuardSendsToHomeOrLoginByTheSession) {
    // With true, "/" is redirected to "/home", giving the stack {"/home"}; with false, it gives
    // {"/login"}. The page's objectName is expected to equal the route it landed on.
    for (const auto& [logged, expected] : {std::pair{true, "/home"}, std::pair{false, "/login"}}) {
        _loggedIn = logged;
        nav().offAllNamed("/");
        EXPECT_EQ(nav().stack(), QStringList{expected}) << "logged in: " << logged;
        EXPECT_EQ(nav().currentPage()->objectName(), expected);
    }
}

TEST_F(NavigationServiceTest, unknownRouteShowsNotFoundPageNamedAfterIt) {
    nav().offAllNamed("/home");
    nav().toNamed("/nowhere");
    auto* page = qobject_cast<RouteNotFoundPage*>(nav().currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->route(), "/nowhere");
    EXPECT_TRUE(page->findChild<QLabel*>()->text().contains("/nowhere"));
    // The current route reports the requested name, not a not-found placeholder.
    EXPECT_EQ(nav().currentRoute(), "/nowhere");
}

TEST_F(NavigationServiceTest, redirectLoopIsCutInsteadOfShowingTheGuardedPage) {
    // "/loop-a" sends to "/loop-b", which sends back to "/loop-a"; the loop must end on the
    // not-found page.
    nav().offAllNamed("/loop-a");
    EXPECT_NE(qobject_cast<RouteNotFoundPage*>(nav().currentPage()), nullptr);
}

TEST_F(NavigationServiceTest, guardThatThrowsOpensNothing) {
    nav().offAllNamed("/home");
    nav().toNamed("/guarded");
    EXPECT_EQ(nav().stack(), QStringList{"/home"});
}

// Trace: /home binds lazily and find builds the controller ("init 1"). /shelf re-binds and keeps
// the same instance. /profile puts ProfileController ("init 2"), then the shared controller is
// closed ("close 1"). /home binds lazily without building, then the profile controller closes
// ("close 2").
TEST_F(NavigationServiceTest, replacingTheStackDropsRouteControllersButKeepsShared) {
    nav().offAllNamed("/home");
    SharedController* shared = Registry::instance().find<SharedController>();
    nav().offAllNamed("/shelf"); // the bottom bar's switch: both routes bind it
    EXPECT_EQ(Registry::instance().tryFind<SharedController>(), shared);
    nav().offAllNamed("/profile");
    EXPECT_FALSE(Registry::instance().isRegistered<SharedController>());
    nav().offAllNamed("/home");
    EXPECT_FALSE(Registry::instance().isRegistered<ProfileController>());
    // Each new route's binding runs before the old route lets go of its controllers.
    EXPECT_EQ(lifecycle(), (QStringList{"init 1", "init 2", "close 1", "close 2"}));
}

TEST_F(NavigationServiceTest, poppingOneOfTwoPagesOfARouteKeepsItsController) {
    nav().offAllNamed("/shelf");
    Registry::instance().find<SharedController>();
    nav().toNamed("/shelf");
    // One /shelf page still remains, so its controller stays prepared and nothing is closed.
    nav().back();
    EXPECT_TRUE(Registry::instance().isPrepared<SharedController>());
    EXPECT_EQ(lifecycle(), QStringList{"init 1"});
}

TEST_F(NavigationServiceTest, pushForResultResumesWithTheValueGivenToBack) {
    nav().offAllNamed("/home");
    QPointer<QWidget> page = new QWidget;
    // Pushes a widget that is not in the route table, under the name "picker".
    auto task = nav().pushForResult(page, "picker");
    EXPECT_EQ(nav().currentPage(), page.data());
    nav().back(42);
    EXPECT_EQ(test::await(std::move(task)).toInt(), 42);
    EXPECT_EQ(nav().stack(), QStringList{"/home"});
    flushDeletes();
    EXPECT_TRUE(page.isNull());
}

TEST_F(NavigationServiceTest, pageRemovedByAReplaceGivesNullResult) {
    nav().offAllNamed("/home");
    auto task = nav().pushForResult(new QWidget);
    // The replace removes the pushed page, so its task ends with an invalid QVariant.
    nav().offAllNamed("/login");
    EXPECT_FALSE(test::await(std::move(task)).isValid());
}

TEST_F(NavigationServiceTest, backOnTheOnlyPageKeepsIt) {
    nav().offAllNamed("/home");
    nav().back();
    EXPECT_EQ(nav().stack(), QStringList{"/home"});
}

TEST_F(NavigationServiceTest, observersHearPushPopAndReplaceInOrder) {
    RecordingObserver observer;
    nav().addObserver(&observer);
    QStringList changes;
    QObject context;
    QObject::connect(&nav(), &NavigationService::routeChanged, &context,
                     [&](const QString& r) { changes << r; });
    nav().offAllNamed("/home");
    nav().toNamed("/profile");
    nav().back();
    nav().offNamed("/shelf");
    nav().offAllNamed("/login");
    // The observer is removed before the last toNamed, but routeChanged still fires, so "/home"
    // ends the changes list while the events stop at "/login".
    nav().removeObserver(&observer);
    nav().toNamed("/home");
    EXPECT_EQ(observer.events,
              (QStringList{"push /home over ", "push /profile over /home", "pop /profile to /home",
                           "replace /home by /shelf", "replace /shelf by /login"}));
    EXPECT_EQ(changes, (QStringList{"/home", "/profile", "/home", "/shelf", "/login", "/home"}));
}

TEST_F(NavigationServiceTest, updateLocaleAnnouncesTheNewLocale) {
    QLocale heard;
    QObject context;
    QObject::connect(&nav(), &NavigationService::localeChanged, &context,
                     [&](const QLocale& l) { heard = l; });
    // Both the signal argument and locale() must carry the new language.
    nav().updateLocale(QLocale(QLocale::Thai));
    EXPECT_EQ(heard.language(), QLocale::Thai);
    EXPECT_EQ(nav().locale().language(), QLocale::Thai);
}

} // namespace
} // namespace lumaret
