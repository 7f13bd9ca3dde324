/*
 * Forwards each account call one to one to the owned AuthApiProvider and returns its task
 * untouched; nothing is awaited, caught or changed on the way. getBooksFromApi maps to getMyEbooks
 * and toggleShelf to addToShelf. deletionOutcome reads a deletion answer's status code and body to
 * decide whether the account is gone.
 */
#include "modules/auth/data/repositories/auth_repository.h"

#include "modules/auth/data/providers/auth_api_provider.h"

#include <QJsonObject>

namespace lumaret {

AuthRepository::AuthRepository() : AuthRepository(std::make_unique<AuthApiProvider>()) {}

AuthRepository::AuthRepository(std::unique_ptr<AuthApiProvider> provider) : _provider(std::move(provider)) {}

// Defined here, where AuthApiProvider is a complete type, so the unique_ptr can destroy it; the
// header only forward-declares it.
AuthRepository::~AuthRepository() = default;

QCoro::Task<ApiAnswer> AuthRepository::login(const QString& username, const QString& password) const {
    return _provider->login(username, password);
}

QCoro::Task<ApiAnswer> AuthRepository::getUserProfile() const {
    return _provider->getUserProfile();
}

QCoro::Task<ApiAnswer> AuthRepository::getShelfInfo() const {
    return _provider->getShelfInfo();
}

QCoro::Task<ApiAnswer> AuthRepository::getBooksFromApi() const {
    return _provider->getMyEbooks();
}

QCoro::Task<ApiAnswer> AuthRepository::toggleShelf(const QString& productId) const {
    return _provider->addToShelf(productId);
}

QCoro::Task<ApiAnswer> AuthRepository::deleteAccount() const {
    return _provider->deleteAccount();
}

QCoro::Task<ApiAnswer> AuthRepository::registerUser(const QString& fullName, const QString& username,
                                                    const QString& password, const QString& email,
                                                    const QString& phone) const {
    return _provider->registerUser(fullName, username, password, email, phone);
}

QCoro::Task<ApiAnswer> AuthRepository::requestPasswordReset(const QString& email) const {
    return _provider->requestPasswordReset(email);
}

QCoro::Task<ApiAnswer> AuthRepository::changePassword(const QString& oldPassword,
                                                      const QString& newPassword) const {
    return _provider->changePassword(oldPassword, newPassword);
}

namespace {

// Services word their answers loosely ("ok", true, "deleted"); only these say the account stays.
bool saysItFailed(const QJsonValue& status) {
    if (status.isBool())
        return !status.toBool();
    if (!status.isString())
        return false;
    const QString word = status.toString().trimmed().toLower();
    return word == QLatin1String("error") || word == QLatin1String("fail") ||
           word == QLatin1String("failed") || word == QLatin1String("failure");
}

} // namespace

// A body that is not an object reads as an empty object, so status is undefined and message empty.
// Examples: 200 with {"status":"error","message":"x"} gives {false, "x"}, and 204 with no body
// gives {true}. Any other code gives {true} only for the exact string "success"; "Success" fails,
// unlike saysItFailed's case-blind check.
AuthRepository::DeletionOutcome AuthRepository::deletionOutcome(const ApiAnswer& answer) {
    const QJsonObject body = answer.json().toObject();
    const QJsonValue status = body.value(QLatin1String("status"));
    const QString message = body.value(QLatin1String("message")).toString();
    if (answer.status == 200 || answer.status == 204) {
        if (saysItFailed(status))
            return {false, message};
        return {true, {}};
    }
    if (status.isString() && status.toString() == QLatin1String("success"))
        return {true, {}};
    return {false, message};
}

} // namespace lumaret
