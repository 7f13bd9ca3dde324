#include "modules/auth/data/repositories/auth_repository.h"

#include "core/api/api_session.h"

#include <QJsonObject>

namespace lumaret {

AuthRepository::AuthRepository(std::unique_ptr<AuthApiProvider> provider) : _provider(std::move(provider)) {}

QString AuthRepository::storedToken() {
    return ApiSession::instance().token().value_or(QString());
}

QCoro::Task<HttpResponse> AuthRepository::login(const QString& username, const QString& password) const {
    return _provider->login(username, password);
}

QCoro::Task<HttpResponse> AuthRepository::getUserProfile(const QString& token) const {
    return _provider->getUserProfile(token);
}

QCoro::Task<HttpResponse> AuthRepository::getShelfInfo() const {
    return _provider->getShelfInfo(storedToken());
}

QCoro::Task<HttpResponse> AuthRepository::getBooksFromApi() const {
    return _provider->getMyEbooks(storedToken());
}

QCoro::Task<HttpResponse> AuthRepository::toggleShelf(const QString& productId) const {
    return _provider->addToShelf(storedToken(), productId);
}

QCoro::Task<HttpResponse> AuthRepository::deleteAccount() const {
    return _provider->deleteAccount(storedToken());
}

AuthRepository::DeletionOutcome AuthRepository::deletionOutcome(const HttpResponse& response) {
    if (response.statusCode == 200 || response.statusCode == 204)
        return {true, {}};
    const QJsonObject body = response.json().toObject();
    if (body.value(QLatin1String("status")).toString() == QLatin1String("success"))
        return {true, {}};
    return {false, body.value(QLatin1String("message")).toString()};
}

} // namespace lumaret
