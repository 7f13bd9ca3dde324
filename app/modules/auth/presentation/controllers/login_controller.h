#pragma once

#include "modules/auth/data/repositories/auth_repository.h"
#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

// Signs the user in: stores the tokens and the profile, then opens the home page. Lives while
// "/login" is on the navigation stack; the registration page signs its new user in through it.
class LoginController : public QObject, public Controller {
    Q_OBJECT
public:
    explicit LoginController(std::unique_ptr<AuthRepository> repository);
    ~LoginController() override;

    // The registered instance (throws RegistryError when "/login" has not bound it).
    static LoginController& to();

    // Why a sign-in did not complete, as the "Login Failed" snack bar says it.
    enum class Failure {
        Refused,       // the service refused the sign-in: wrong user name or password
        Connection,    // no answer, or the service failed (5xx) or refused a later step
        SecureStorage, // the secure store could not be reached to keep the tokens
        Unexpected,    // anything else (an unreadable answer, the preferences file)
    };
    static QString messageOf(Failure failure);

    // Never fails towards the caller: any failure ends in the "Login Failed" snack bar with the
    // message of its Failure. A failure after the tokens were stored removes the stored session
    // again, so a half-finished sign-in never opens "/home" at the next start. Analytics runs
    // after the navigation and its failure never undoes a successful sign-in.
    QCoro::Task<> login(QString username, QString password);

    Rx<bool> isLoading{false};
    std::unique_ptr<AuthRepository> repository;

private:
    static void showFailure(Failure failure);
    static QCoro::Task<> forgetSession();
    static QCoro::Task<> reportLogin(QString userId, QString username);
};

} // namespace lumaret
