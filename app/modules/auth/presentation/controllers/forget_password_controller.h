#pragma once

#include "modules/auth/data/repositories/auth_repository.h"
#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace lumaret {

// Asks the book service for a password-reset mail, or changes the password of the signed-in
// account, then returns the user to the login page. Lives while "/forgot-password" is on the
// navigation stack.
class ForgetPasswordController : public QObject, public Controller {
    Q_OBJECT
public:
    // How long the page stays usable after a success before the stack becomes "/login".
    static constexpr std::chrono::milliseconds kReturnDelay{2000};

    // Without a repository it builds one over a new provider. Its calls carry no session (the
    // password change carries the stored token) and are never renewed.
    explicit ForgetPasswordController(std::unique_ptr<AuthRepository> repository = nullptr);
    ~ForgetPasswordController() override;

    // The registered instance (throws RegistryError when "/forgot-password" has not bound it).
    static ForgetPasswordController& to();

    // Never fails towards the caller: every outcome ends in a snack bar or in silence.
    QCoro::Task<> resetPassword(QString email);
    // A failure that is not an HTTP error is passed on after isLoading went back to false.
    QCoro::Task<> updatePassword(QString newPassword, QString repeatedPassword);
    // The confirm button: changes the password while the new-password step shows, else asks for
    // the reset mail; nothing while a request runs.
    QCoro::Task<> confirm(QString email, QString newPassword, QString repeatedPassword);

    Rx<bool> isLoading{false};
    Rx<bool> isNewPasswordStep{false};

private:
    // After kReturnDelay, replaces the stack with "/login" — but only while the reset page is
    // still on top and the stored access token is still `tokenAtStart`, so a user who went back
    // or signed in meanwhile is not thrown out of where they are.
    static QCoro::Task<> returnToLoginLater(std::optional<QString> tokenAtStart);

    std::unique_ptr<AuthRepository> _repository;
};

} // namespace lumaret
