#pragma once

#include "platform/http/http_client.h"
#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace lumaret {

// Creates an account on the book service. Lives while "/register" is on the navigation stack and
// owns its own client: no bearer header and no token refresh, since nobody is signed in yet.
class RegisterController : public QObject, public Controller {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kTimeout{30};

    // The client takes the main API base URL as it is now; a later change of it does not move a
    // registration that starts from this screen.
    RegisterController();
    ~RegisterController() override;

    // The registered instance (throws RegistryError when "/register" has not bound it).
    static RegisterController& to();

    // Sends the new account. Completes with the service's answer; on failure the reason is shown
    // in an "Error" snack bar at the top and the error is passed on.
    QCoro::Task<HttpResponse> registerUser(QString fullName, QString username, QString password,
                                           QString email, QString phone);

    // The request body, members in the order the service expects them (QJsonObject would sort
    // them): f02, f03, f04, f05, phone, first_name, last_name.
    static QByteArray registrationBody(const QString& fullName, const QString& username,
                                       const QString& password, const QString& email, const QString& phone);

    // What the user reads for a failed registration: the answer's "detail", else its "message"
    // (a value that is not text shows as its JSON text), else the client's own description.
    static QString failureMessage(const HttpException& error);

    Rx<bool> isLoading{false};
    HttpClient client;

private:
    static void showFailure(const QString& message);
};

} // namespace lumaret
