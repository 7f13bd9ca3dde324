#include "app_startup.h"

#include "core/api/global_http_overrides.h"
#include "core/auth_manager/auth_manager.h"
#include "core/constants/app_config.h"
#include "core/constants/app_settings.h"
#include "core/device/device_util.h"
#include "core/localization/app_translations.h"
#include "core/localization/localization_controller.h"
#include "core/localization/localization_service.h"
#include "core/services/analytics_service.h"
#include "core/services/crashlytics_service.h"
#include "core/services/error_reporting_client.h"
#include "core/services/firebase_core.h"
#include "core/services/local_notification_service.h"
#include "core/services/notification_service.h"
#include "core/storage/app_prefs.h"
#include "core/storage/preferences_error.h"
#include "core/storage/secure_key_storage.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/providers/note_database.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "modules/shelf/data/services/cached_book_row_writer.h"
#include "modules/shelf/data/services/download_limits.h"
#include "modules/video_player/data/services/free_epub_files.h"
#include "modules/wishlist/presentation/controllers/wishlist_controller.h"
#include "my_app.h"
#include "shared/widgets/navigation_controller.h"
#include "shared/widgets/splash_view.h"
#include "shared/widgets/startup_error_view.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/images/network_image_loader.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "platform/sqlite/database_factory.h"

#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QStackedLayout>

#include <cstdio>

#include <qcoro/qcorosignal.h>

namespace lumaret {

namespace {

// Resolves once the watched widget has been painted (the end of the current frame).
class FramePaintWatcher : public QObject {
    Q_OBJECT
public:
    // Not a child of the widget: the watcher lives on the waiting coroutine's frame.
    explicit FramePaintWatcher(QWidget* widget) { widget->installEventFilter(this); }

    bool hasPainted() const { return _painted; }
    // Ends the wait as the frame would.
    void finish() {
        _painted = true;
        emit painted();
    }

signals:
    void painted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, &FramePaintWatcher::finish, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    bool _painted = false;
};

// The fixed wait, for a window that produces no frame.
QCoro::Task<> endWaitAfter(QPointer<FramePaintWatcher> watcher, std::chrono::milliseconds wait) {
    co_await Clock::current().sleep(wait);
    if (watcher && !watcher->hasPainted())
        watcher->finish();
}

// Sends an error to crash reporting without ever feeding a failure of that call back into the
// uncaught-error hook (which would report it again, forever).
QCoro::Task<> reportQuietly(std::exception_ptr error, QString where) {
    try {
        auto recording = CrashlyticsService::recordError(error, QString(), true, where);
        co_await std::move(recording);
    } catch (...) {
        qWarning().noquote() << "[Crashlytics] could not record:"
                             << describeException(std::current_exception());
    }
}

void reportFatal(std::exception_ptr error, const QString& where) {
    QCoro::Task<> task = reportQuietly(error, where);
    Q_UNUSED(task); // runs to its end on its own; it cannot throw
}

// Sends a non-fatal report of damage the app has recovered from; a failure to report is logged.
QCoro::Task<> reportRecovered(std::exception_ptr error, QString where) {
    try {
        auto recording = CrashlyticsService::recordError(error, QString(), false, where);
        co_await std::move(recording);
    } catch (...) {
        qWarning().noquote() << "[Crashlytics] could not record:"
                             << describeException(std::current_exception());
    }
}

// A damaged preferences file costs the user what no longer reads of it, not the start: it is
// reported, as a non-fatal error, and the app goes on with the defaults and the keys that read.
QCoro::Task<> reportSetAsidePreferences(const PreferencesStore& store) {
    const std::optional<QString> aside = store.setAsidePath();
    if (!aside && !store.isInMemoryOnly())
        co_return;
    // File names only in the report: the folder names the user's home.
    const QString name = QFileInfo(store.path()).fileName();
    QString reason;
    if (aside) {
        reason = QStringLiteral("the preferences file %1 could not be read; it was kept as %2 and the app "
                                "started with the default preferences and the %3 keys that still read")
                     .arg(name, QFileInfo(*aside).fileName())
                     .arg(store.carriedKeys());
        qWarning().noquote() << "[Startup] the preferences file" << store.path()
                             << "could not be read; it was kept as" << *aside;
    }
    if (store.isInMemoryOnly()) {
        reason = QStringLiteral("the preferences file %1 could not be read nor set aside; the app started "
                                "with the default preferences and the %2 keys that still read, kept in "
                                "memory: changes made in this run are not saved")
                     .arg(name)
                     .arg(store.carriedKeys());
        qWarning().noquote() << "[Startup] the damaged preferences file" << store.path()
                             << "could not be set aside; the preferences of this run are kept in memory";
    }
    auto reporting = reportRecovered(std::make_exception_ptr(PreferencesError(reason.toStdString())),
                                     QStringLiteral("damaged preferences"));
    co_await std::move(reporting);
}

// A damaged database was set aside and replaced when it was opened: told once, as non-fatal,
// with file names only.
void reportSetAsideDatabase(const DatabaseDamage& damage) {
    const QString reason =
        QStringLiteral("the database %1 could not be read (%2); it was kept as %3 and a "
                       "fresh store was started with the %4 rows that still read")
            .arg(QFileInfo(damage.path).fileName(), damage.reason, QFileInfo(damage.keptAs).fileName())
            .arg(damage.rowsCarried);
    fireAndForget(reportRecovered(std::make_exception_ptr(DatabaseException(reason.toStdString())),
                                  QStringLiteral("damaged database")),
                  QStringLiteral("damaged database report"));
}

QtMessageHandler previousMessageHandler = nullptr;

// Qt's own critical errors are the toolkit's framework errors: shown on the console as usual,
// then reported as fatal framework errors.
void frameworkMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        CrashlyticsService::recordFrameworkFatalError(FrameworkErrorDetails{
            message, QString::fromUtf8(context.category ? context.category : ""), QString()});
    }
}

void installFrameworkErrorHandler() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previousMessageHandler = qInstallMessageHandler(frameworkMessageHandler);
}

// The Firebase project's web-app options: settings, empty in the shipped file.
FirebaseOptions firebaseOptions() {
    const QJsonObject o = AppSettings::value(QStringLiteral("firebase")).toObject();
    auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    return FirebaseOptions{text("apiKey"),       text("appId"),      text("messagingSenderId"),
                           text("projectId"),    text("authDomain"), text("storageBucket"),
                           text("measurementId")};
}

ErrorReportingClient::Options reportingOptions() {
    ErrorReportingClient::Options options;
    options.dsn = AppSettings::text(QStringLiteral("errorReportingDsn"));
    return options;
}

} // namespace

AppStartup::AppStartup(QWidget* root) : _root(root) {}

QWidget* AppStartup::shell() const {
    return _shell;
}

QCoro::Task<> AppStartup::main() {
    // 1. UI bindings: the engine made the application object; the root view holds our screens.
    if (!_root)
        throw std::runtime_error("start-up: no root view");
    _stack = new QStackedLayout(_root);
    _stack->setContentsMargins(0, 0, 0, 0);
    step(QStringLiteral("bindings"));

    // 2–3. Load SQLite once; the SQLite factory is the process default of DatabaseFactory, and the
    // local databases registered here open through it on first use.
    DatabaseFactory::loadLibrary();
    DatabaseFactory::setDamageReporter(&reportSetAsideDatabase);
    step(QStringLiteral("sqlite"));
    Registry::instance().put(std::make_unique<CachedBookDatabase>(), true);
    Registry::instance().put(std::make_unique<CachedBookRowWriter>(), true);
    Registry::instance().put(std::make_unique<NoteDatabase>(), true);
    step(QStringLiteral("databaseFactory"));

    // 4. Decoded-image cache limits by device class.
    const bool lowEnd = co_await DeviceUtil::isLowEndDevice();
    if (!_root)
        co_return; // the engine closed the view meanwhile
    NetworkImageLoader::current().setLimits(lowEnd ? 30 : 1000, lowEnd ? 67'108'864 : 262'144'000);
    // Covers, page images and sample pages are bodies like the page files the queue fetches.
    NetworkImageLoader::current().setMaxBodyBytes(DownloadLimits::kPageFile);
    step(QStringLiteral("imageCache"));

    // 5. The error-reporting client runs the rest.
    QPointer<QWidget> alive = _root;
    try {
        auto running =
            ErrorReportingClient::current().init(reportingOptions(), [this] { return appRunner(); });
        co_await std::move(running);
    } catch (...) {
        if (!alive || !_root)
            co_return;
        showStartupError(std::current_exception());
    }
}

QCoro::Task<> AppStartup::appRunner() {
    // 1. The splash, before any awaited work.
    _splash = new SplashView(_root);
    _stack->addWidget(_splash);
    _stack->setCurrentWidget(_splash);
    step(QStringLiteral("splash"));

    // 2. Let the splash's first frame appear.
    co_await waitForFrame();
    if (!_root)
        co_return; // the engine closed the view meanwhile
    step(QStringLiteral("frameWait"));

    // 3. Date-format symbols: Qt's locale data is built in; touching the two UI locales loads them.
    (void)QLocale(QLocale::Thai).monthName(1);
    (void)QLocale(QLocale::English).monthName(1);
    step(QStringLiteral("dateFormats"));

    // 4. The Firebase group: its first failure ends the group, start-up goes on.
    co_await runFirebaseGroup();
    if (!_root)
        co_return; // the engine closed the view meanwhile

    // 5. Process-wide HTTP settings (no keep-alive) for every client made from now on.
    GlobalHttpOverrides::install();
    step(QStringLiteral("httpOverrides"));

    // 6. Error hooks.
    installErrorHooks();
    step(QStringLiteral("errorHooks"));

    // 7. Preferences (registers AppPrefs).
    AppPrefs* prefs = co_await AppPrefs::init();
    if (!_root)
        co_return; // the engine closed the view meanwhile
    auto reporting = reportSetAsidePreferences(prefs->store());
    co_await std::move(reporting);
    step(QStringLiteral("preferences"));

    // 8. Remote configuration (guards itself).
    co_await AppConfig::initializeRemoteConfig();
    if (!_root)
        co_return; // the engine closed the view meanwhile
    step(QStringLiteral("remoteConfig"));

    // 9. Localization with the saved language; a language change updates the shell's locale. The
    // service is registered here, for the whole run, where the first screen text needs it.
    auto& localization = *Registry::instance().put(std::make_unique<LocalizationService>(), true);
    localization.setLanguageChangedCallback(
        [](const QLocale& locale) { NavigationService::current().updateLocale(locale); });
    localization.init(AppTranslations::tables(), registered<AppPrefs>().language());
    step(QStringLiteral("localization"));

    // 10–15. The long-lived services, in this order.
    Registry::instance().put(std::make_unique<LocalizationController>(localization), true);
    step(QStringLiteral("LocalizationController"));
    co_await Registry::instance().put(std::make_unique<SecureKeyStorage>(), true)->init();
    if (!_root)
        co_return; // the engine closed the view meanwhile
    step(QStringLiteral("SecureKeyStorage"));
    AuthManager* authManager = co_await Registry::instance().put(std::make_unique<AuthManager>())->init();
    if (!_root)
        co_return; // the engine closed the view meanwhile
    step(QStringLiteral("AuthManager"));
    Registry::instance().put(std::make_unique<NavigationController>(), true);
    step(QStringLiteral("NavigationController"));
    // The wishlist opens its database and loads its table here, for the whole run.
    Registry::instance().put(std::make_unique<WishlistController>(), true);
    step(QStringLiteral("WishlistController"));
    Registry::instance().put(std::make_unique<BookDownloadService>(), true);
    step(QStringLiteral("BookDownloadService"));
    // A free-EPUB download killed part-way left its scratch file in the documents folder; no
    // download runs yet, so whatever scratch is there is a leftover.
    FreeEpubFiles::sweepLeftovers();

    // 16. The root view replaces the splash.
    showRootView(authManager);
    step(QStringLiteral("MyApp"));
}

QCoro::Task<> AppStartup::waitForFrame() {
    QWidget* target = _splash ? _splash.data() : _root.data();
    if (!target)
        co_return;
    FramePaintWatcher watcher(target);
    if (_root->isVisible()) {
        target->update();
        auto painted = qCoro(&watcher, &FramePaintWatcher::painted, std::chrono::milliseconds(1000));
        co_await std::move(painted);
        co_return;
    }
    // A hidden window (the host shows it once the engine has drawn the first frame, which it asks
    // for as soon as this entry point has returned) waits for that frame, and at most the fixed wait.
    QPointer<FramePaintWatcher> waiting(&watcher);
    fireAndForget(endWaitAfter(waiting, std::chrono::milliseconds(100)), QStringLiteral("splash wait"));
    if (!watcher.hasPainted()) {
        auto painted = qCoro(&watcher, &FramePaintWatcher::painted, std::chrono::milliseconds(1000));
        co_await std::move(painted);
    }
}

QCoro::Task<> AppStartup::runFirebaseGroup() {
    try {
        auto firebase = FirebaseCore::initializeApp(firebaseOptions());
        co_await std::move(firebase);
        step(QStringLiteral("firebase"));
        co_await CrashlyticsService::init();
        step(QStringLiteral("crashReporting"));
        co_await AnalyticsService::init();
        step(QStringLiteral("analytics"));
        // Push and local notifications, registered for the whole run where start-up first needs them.
        Registry::instance().put(std::make_unique<LocalNotificationService>(), true);
        auto initializing =
            Registry::instance().put(std::make_unique<NotificationService>(), true)->initialize();
        co_await std::move(initializing);
        step(QStringLiteral("notifications"));
    } catch (...) {
        qDebug().noquote() << "[Startup] Firebase group stopped:"
                           << describeException(std::current_exception());
    }
}

void AppStartup::installErrorHooks() {
    setUncaughtErrorHook([](std::exception_ptr error, const QString& where) {
        qWarning().noquote() << "[Uncaught]" << where << describeException(error);
        ErrorReportingClient::current().captureException(error);
        reportFatal(error, where);
    });
    installFrameworkErrorHandler();
}

void AppStartup::showRootView(AuthManager* authManager) {
    _shell = new QWidget(_root);
    _stack->addWidget(_shell);
    _stack->setCurrentWidget(_shell);
    if (_splash) {
        _stack->removeWidget(_splash);
        _splash->deleteLater();
    }
    MyApp::build(_shell, authManager);
}

void AppStartup::showStartupError(std::exception_ptr error) {
    _failure = describeException(error);
    qWarning().noquote() << "[Startup] failed:" << _failure;
    reportFatal(error, QStringLiteral("start-up"));
    auto* view = new StartupErrorView(_failure, _root);
    _stack->addWidget(view);
    _stack->setCurrentWidget(view);
    if (_splash) {
        _stack->removeWidget(_splash);
        _splash->deleteLater();
    }
}

} // namespace lumaret

#include "app_startup.moc"
