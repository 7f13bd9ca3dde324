#include "modules/auth/data/providers/auth_api_provider.h"

#include "core/api/api_client.h"
#include "core/constants/app_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace lumaret {

AuthApiProvider::AuthApiProvider() : _client(ApiClient::createProviderClient()) {}

const QString& AuthApiProvider::loginUserAgent() {
    static const QString agent = QStringLiteral(
        "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/16.0 Mobile/15E148 Safari/604.1");
    return agent;
}

QJsonValue AuthApiProvider::productIdValue(const QString& productId) {
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    bool ok = false;
    const qint64 number = decimal.match(productId).hasMatch() ? productId.trimmed().toLongLong(&ok) : 0;
    return ok ? QJsonValue(number) : QJsonValue(productId);
}

QCoro::Task<HttpResponse> AuthApiProvider::login(const QString& username, const QString& password) const {
    RequestOptions options;
    options.method = "POST";
    options.path = AppConfig::baseUrlLumaret() + QStringLiteral("/k47/v1/login");
    options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    options.headers.set(QStringLiteral("user-agent"), loginUserAgent());
    options.contentType = QStringLiteral("application/x-www-form-urlencoded");
    options.persistentConnection = false;
    options.body = RequestBody::form({{QStringLiteral("grant_type"), QStringLiteral("password")},
                                      {QStringLiteral("username"), username},
                                      {QStringLiteral("password"), password},
                                      {QStringLiteral("scope"), QString()},
                                      {QStringLiteral("client_id"), QString()},
                                      {QStringLiteral("client_secret"), QString()}});
    return _client.request(std::move(options));
}

QCoro::Task<HttpResponse> AuthApiProvider::bearerCall(QByteArray method, const QString& path,
                                                      const QString& token, RequestBody body) const {
    RequestOptions options;
    options.method = std::move(method);
    options.path = AppConfig::baseUrlLumaret() + path;
    options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    options.body = std::move(body);
    return _client.request(std::move(options));
}

QCoro::Task<HttpResponse> AuthApiProvider::getUserProfile(const QString& token) const {
    return bearerCall("GET", QStringLiteral("/k47/v1/myuser"), token);
}

QCoro::Task<HttpResponse> AuthApiProvider::getShelfInfo(const QString& token) const {
    return bearerCall("GET", QStringLiteral("/q58/v1/q58i075-my-shelf"), token);
}

QCoro::Task<HttpResponse> AuthApiProvider::getMyEbooks(const QString& token) const {
    return bearerCall("GET", QStringLiteral("/q58/v1/q58i075-my-ebooks"), token);
}

QCoro::Task<HttpResponse> AuthApiProvider::addToShelf(const QString& token, const QString& productId) const {
    const QJsonArray items{QJsonObject{{QStringLiteral("productId"), productIdValue(productId)}}};
    return bearerCall("POST", QStringLiteral("/q58/v1/q58i075-add-to-shelf"), token,
                      RequestBody::json(QJsonDocument(items)));
}

QCoro::Task<HttpResponse> AuthApiProvider::deleteAccount(const QString& token) const {
    return bearerCall("DELETE", QStringLiteral("/k47/v1/delete-account"), token);
}

} // namespace lumaret
