#pragma once

#include "modules/auth/data/repositories/auth_repository.h"
#include "modules/auth/presentation/controllers/registration_errors.h"
#include "modules/auth/presentation/controllers/registration_form.h"
#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

// Creates an account on the book service and signs the new user in through the login screen's
// controller below. Lives while "/register" is on the navigation stack. Its calls carry no session
// and are never renewed, since nobody is signed in yet.
class RegisterController : public QObject, public Controller {
    Q_OBJECT
public:
    // Without a repository it builds one over a new provider, which takes the main API base URL
    // as it is now: a later change of it does not move a registration that starts from here.
    explicit RegisterController(std::unique_ptr<AuthRepository> repository = nullptr);
    ~RegisterController() override;

    // The registered instance (throws RegistryError when "/register" has not bound it).
    static RegisterController& to();

    // The register button. Clears every error, then checks the fields in a fixed order: the user
    // name (blanks only count as missing) and the password (as typed) are required, a given
    // e-mail must be well-formed, a given phone number a 0 and nine digits, the password at least
    // 6 characters and the repetition equal to it. The first failed check sets its error text(s),
    // asks for its field to be focused and shows its "แจ้งเตือน" snack bar; nothing is sent. When
    // every check passes the registration starts: on success the "Success" snack bar and the
    // sign-in with the typed user name and password.
    void submit(const RegistrationForm& form);
    // Typing in a checked field takes its error away.
    void clearError(RegistrationField field);

    // Sends the new account. Completes with the service's answer; on failure the reason is shown
    // in an "Error" snack bar at the top and the error is passed on.
    QCoro::Task<ApiAnswer> registerUser(QString fullName, QString username, QString password, QString email,
                                        QString phone);

    Rx<bool> isLoading{false};
    Rx<RegistrationErrors> errors;

signals:
    // The field the user should correct; asked before the snack bar shows.
    void focusRequested(RegistrationField field);

private:
    // A failed check: its errors, the focus, then the snack bar.
    void reject(RegistrationErrors found, RegistrationField focus, const QString& message);
    QCoro::Task<> registerAndSignIn(RegistrationForm form, QString fullName, QString email);

    std::unique_ptr<AuthRepository> _repository;
};

} // namespace lumaret
