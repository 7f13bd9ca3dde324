#pragma once

#include "platform/http/http_client.h"

#include <QJsonValue>
#include <QString>

namespace lumaret {

// The account calls of a signed-in user on the book service. Every address is built from
// AppConfig::baseUrlLumaret() at the time of the call. Nothing is caught here: a failure reaches
// the caller as the client's HttpException (with the answer when there was one).
class AuthApiProvider {
public:
    // The common provider client (ApiClient::createProviderClient); the provider owns it.
    AuthApiProvider();

    HttpClient& client() { return _client; }

    // POST /k47/v1/login: the password-grant form, the browser user-agent, no kept-alive connection.
    QCoro::Task<HttpResponse> login(const QString& username, const QString& password) const;
    QCoro::Task<HttpResponse> getUserProfile(const QString& token) const;
    QCoro::Task<HttpResponse> getShelfInfo(const QString& token) const;
    QCoro::Task<HttpResponse> getMyEbooks(const QString& token) const;
    // POST a one-item JSON array [{"productId": …}].
    QCoro::Task<HttpResponse> addToShelf(const QString& token, const QString& productId) const;
    QCoro::Task<HttpResponse> deleteAccount(const QString& token) const;

    // The product id as a JSON number when it is a decimal integer (optional sign), else as text.
    static QJsonValue productIdValue(const QString& productId);
    static const QString& loginUserAgent();

private:
    QCoro::Task<HttpResponse> bearerCall(QByteArray method, const QString& path, const QString& token,
                                         RequestBody body = {}) const;

    HttpClient _client;
};

} // namespace lumaret
