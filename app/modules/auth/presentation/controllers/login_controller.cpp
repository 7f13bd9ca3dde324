#include "modules/auth/presentation/controllers/login_controller.h"

#include "core/api/api_error.h"
#include "core/auth_manager/auth_manager.h"
#include "core/localization/tr_key.h"
#include "core/services/analytics_service.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "platform/channels/missing_plugin_exception.h"
#include "platform/channels/platform_exception.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "shared/widgets/navigation_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <stdexcept>

namespace lumaret {

namespace {

class LoginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the user is told went wrong: only a sign-in the service refused is a wrong user name or
// password; a failure of the connection or of the secure store says so.
LoginController::Failure failureOf(std::exception_ptr error, bool duringSignIn) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const bool refused = e.status() >= 400 && e.status() < 500;
        return duringSignIn && refused ? LoginController::Failure::Refused
                                       : LoginController::Failure::Connection;
    } catch (const PlatformException&) {
        return LoginController::Failure::SecureStorage;
    } catch (const MissingPluginException&) {
        return LoginController::Failure::SecureStorage;
    } catch (...) {
        return LoginController::Failure::Unexpected;
    }
}

void setLoggedState(bool loggedIn) {
    if (AuthManager* auth = Registry::instance().tryFind<AuthManager>())
        auth->isLoggedState.set(loggedIn);
}

} // namespace

LoginController::LoginController(std::unique_ptr<AuthRepository> repo) : repository(std::move(repo)) {}

LoginController::~LoginController() = default;

LoginController& LoginController::to() {
    return *Registry::instance().find<LoginController>();
}

QCoro::Task<> LoginController::login(QString username, QString password) {
    QPointer<LoginController> self(this);
    isLoading.set(true);
    bool tokensStored = false;
    bool signedIn = false;
    bool duringSignIn = true;
    Failure failure = Failure::Unexpected;
    QString userId;
    try {
        QCoro::Task<ApiAnswer> signIn = repository->login(username, password);
        const ApiAnswer answer = co_await std::move(signIn);
        duringSignIn = false;
        if (!self)
            co_return;
        const QJsonObject body = answer.json().toObject();
        const QJsonValue access = body.value(QStringLiteral("access_token"));
        const QJsonValue refresh = body.value(QStringLiteral("refresh_token"));
        if (!access.isString())
            throw LoginError("the sign-in answer holds no access token");

        // A sign-out still under way would delete the tokens stored below and end this session.
        if (Registry::instance().isRegistered<AuthManager>()) {
            QCoro::Task<> signedOut = registered<AuthManager>().signOutFinished();
            co_await std::move(signedOut);
            if (!self)
                co_return;
        }
        AppPrefs& prefs = registered<AppPrefs>();
        // What requests of an earlier session bring back is not this session's.
        prefs.beginSession();
        tokensStored = true;
        const QString accessToken = access.toString();
        QCoro::Task<> storeAccess = prefs.setToken(accessToken);
        co_await std::move(storeAccess);
        if (refresh.isString()) {
            QCoro::Task<> storeRefresh = prefs.setRefreshToken(refresh.toString());
            co_await std::move(storeRefresh);
        }
        // Only once the new tokens are stored: a sign-out recorded before must keep holding over
        // whatever a store that failed meanwhile still holds of the old session.
        QCoro::Task<> clearSignedOut = prefs.clearSignedOut();
        co_await std::move(clearSignedOut);
        QCoro::Task<> storeFlag = prefs.setLoggedIn();
        co_await std::move(storeFlag);
        setLoggedState(true);
        if (!self)
            throw LoginError("the login screen went away");

        // Carries the token just stored.
        QCoro::Task<ApiAnswer> fetchProfile = repository->getUserProfile();
        const ApiAnswer profile = co_await std::move(fetchProfile);
        if (!self)
            throw LoginError("the login screen went away");
        const QJsonValue account = profile.json();
        if (!account.isObject())
            throw LoginError("the profile answer is not an account");
        QCoro::Task<> storeUser = prefs.saveUser(
            QString::fromUtf8(QJsonDocument(account.toObject()).toJson(QJsonDocument::Compact)));
        co_await std::move(storeUser);
        userId = account.toObject().value(QStringLiteral("id")).toVariant().toString();

        // The new account starts on the home item of a fresh bar. The home page's binding builds a
        // fresh shelf for it; the login route and this controller go with the old stack.
        Registry& registry = Registry::instance();
        if (registry.isRegistered<NavigationController>())
            registry.remove<NavigationController>(true);
        registry.put(std::make_unique<NavigationController>(), true);
        // The old account's shelf goes; its running work notices and stops.
        if (registry.isRegistered<ShelfController>())
            registry.remove<ShelfController>();
        signedIn = true;
        NavigationService::current().offAllNamed(QStringLiteral("/home"));
    } catch (...) {
        // Only the outcome is reported; the password and the tokens never reach diagnostics.
        failure = failureOf(std::current_exception(), duringSignIn);
    }

    if (!signedIn) {
        if (tokensStored) {
            QCoro::Task<> forget = forgetSession();
            co_await std::move(forget);
        }
        showFailure(failure);
    } else {
        QCoro::Task<> report = reportLogin(userId, username);
        co_await std::move(report);
    }
    if (self)
        self->isLoading.set(false);
}

QString LoginController::messageOf(Failure failure) {
    switch (failure) {
    case Failure::Refused:
        return QStringLiteral("ชื่อผู้ใช้หรือรหัสผ่านไม่ถูกต้อง");
    case Failure::Connection:
        return trKey(QStringLiteral("login_connection_failed"));
    case Failure::SecureStorage:
        return trKey(QStringLiteral("login_secure_storage_failed"));
    case Failure::Unexpected:
        break;
    }
    return trKey(QStringLiteral("login_unexpected_error"));
}

void LoginController::showFailure(Failure failure) {
    SnackbarOptions options;
    options.title = QStringLiteral("Login Failed");
    options.message = messageOf(failure);
    options.position = SnackPosition::Bottom;
    NavigationService::current().showSnackbar(options);
}

QCoro::Task<> LoginController::forgetSession() {
    try {
        QCoro::Task<> clearPrefs = registered<AppPrefs>().clearAuth();
        co_await std::move(clearPrefs);
        if (Registry::instance().isRegistered<SecureKeyStorage>()) {
            QCoro::Task<> clearKeys = registered<SecureKeyStorage>().clearAuthTokens();
            co_await std::move(clearKeys);
        }
    } catch (...) {
        // The failure message is shown anyway; the stored token decides the next start.
    }
    const std::optional<QString> token = registered<AppPrefs>().token();
    setLoggedState(token && !token->isEmpty());
}

QCoro::Task<> LoginController::reportLogin(QString userId, QString username) {
    try {
        if (!userId.isEmpty()) {
            QCoro::Task<> id = AnalyticsService::setUserId(userId);
            co_await std::move(id);
        }
        QCoro::Task<> method =
            AnalyticsService::setUserProperty(QStringLiteral("login_method"), QStringLiteral("email"));
        co_await std::move(method);
        QCoro::Task<> type =
            AnalyticsService::setUserProperty(QStringLiteral("user_type"), QStringLiteral("logged_in"));
        co_await std::move(type);
        QCoro::Task<> name = AnalyticsService::setUserProperty(QStringLiteral("username"), username);
        co_await std::move(name);
        QCoro::Task<> event = AnalyticsService::logLogin();
        co_await std::move(event);
    } catch (...) {
        // Analytics is best effort: the user is signed in either way.
    }
}

} // namespace lumaret
