#include "core/api/api_interceptors.h"

#include "core/api/api_client.h"
#include "core/api/api_session.h"
#include "core/api/endpoints.h"
#include "core/api/request_options_ext.h"
#include "core/api/token_refresh.h"
#include "core/constants/app_config.h"
#include "platform/http/http_client.h"

#include <QUrl>

namespace lumaret {

namespace {

const QString kAuthorization = QStringLiteral("Authorization");
const QString kCredentials = QStringLiteral("lumaret.credentials");

QString bearer(const QString& token) {
    return QStringLiteral("Bearer ") + token;
}

int portOf(const QUrl& url) {
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

bool isSameOrigin(const QUrl& url, const QUrl& origin) {
    return url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && portOf(url) == portOf(origin);
}

// Whether the address has the scheme, host and port of a service that is sent the session: the
// main API base URL or the store-search service.
bool isMainApiOrigin(const QUrl& url) {
    return isSameOrigin(url, QUrl(AppConfig::baseUrlLumaret())) ||
           isSameOrigin(url, QUrl(AppConfig::storeSearchUrl()));
}

} // namespace

void ApiInterceptors::setCredentials(RequestOptions& options, Credentials credentials) {
    options.extra.insert(kCredentials, static_cast<int>(credentials));
}

Credentials ApiInterceptors::credentialsOf(const RequestOptions& options) {
    const QVariant marked = options.extra.value(kCredentials);
    return marked.isValid() ? static_cast<Credentials>(marked.toInt()) : Credentials::StoredToken;
}

QCoro::Task<InterceptorAction> ApiInterceptors::onRequest(RequestOptions& options) {
    const Credentials credentials = credentialsOf(options);
    // The token goes only to the trusted origins: another host named in a record never sees it.
    if (credentials != Credentials::None && isMainApiOrigin(options.uri())) {
        const std::optional<QString> token = ApiSession::current().token();
        if (token)
            options.headers.set(kAuthorization, bearer(*token));
        else if (credentials != Credentials::StoredToken)
            options.headers.set(kAuthorization, bearer(QString()));
    }
    options.headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    co_return InterceptorAction::next();
}

QCoro::Task<InterceptorAction> ApiInterceptors::onResponse(HttpResponse&) {
    co_return InterceptorAction::next();
}

QCoro::Task<InterceptorAction> ApiInterceptors::onError(HttpException& error) {
    const Credentials credentials = credentialsOf(error.request());
    if (!error.response() || error.statusCode() != 401 || credentials == Credentials::None ||
        credentials == Credentials::BearerWithoutRenewal)
        co_return InterceptorAction::next();
    const QUrl address = error.request().uri();
    // A wrong password is not an expired session; and the refresh call must never refresh itself.
    if (error.request().path.contains(Endpoints::refreshToken()) ||
        address.path().endsWith(Endpoints::login()) || !isMainApiOrigin(address))
        co_return InterceptorAction::next();

    ApiSession& session = ApiSession::current();
    const RequestOptions failed = error.request();
    QString accessToken;
    const std::optional<QString> current = session.token();
    if (current && !current->isEmpty() && failed.headers.value(kAuthorization) != bearer(*current)) {
        // Renewed while this request was under way: repeat with the new token, no second refresh.
        accessToken = *current;
    } else {
        const std::optional<QString> refreshToken = session.refreshToken();
        if (!refreshToken || refreshToken->isEmpty()) {
            session.startLogout();
            co_return InterceptorAction::next();
        }
        QCoro::Task<TokenRefresh::Outcome> renewal = TokenRefresh::run(*refreshToken);
        const TokenRefresh::Outcome outcome = co_await std::move(renewal);
        if (outcome.result == TokenRefresh::Result::NoEffect)
            co_return InterceptorAction::next();
        if (outcome.result == TokenRefresh::Result::Failed) {
            if (outcome.ranHere)
                session.startLogout();
            co_return InterceptorAction::next();
        }
        accessToken = outcome.accessToken;
    }

    RequestOptions again = failed;
    again.headers.set(kAuthorization, bearer(accessToken));
    HttpClient repeatClient(RequestOptionsExt::toBaseOptions(again));
    ApiClient::configureClient(repeatClient);
    std::optional<HttpResponse> answer;
    try {
        QCoro::Task<HttpResponse> repeated = repeatClient.request(again);
        answer = co_await std::move(repeated);
    } catch (const std::exception&) {
        answer.reset();
    }
    if (answer)
        co_return InterceptorAction::resolve(*answer);
    session.startLogout();
    co_return InterceptorAction::next();
}

} // namespace lumaret
