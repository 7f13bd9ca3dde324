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
const QString kSession = QStringLiteral("lumaret.session");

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

// The session the request was sent in; a request that never passed onRequest counts as sent in
// the current one.
quint64 sessionOf(const RequestOptions& options) {
    const QVariant marked = options.extra.value(kSession);
    return marked.isValid() ? marked.toULongLong() : ApiSession::current().sessionId();
}

// Starts the sign-out only while the session that asked for it is the current one: a sign-out
// already running (or a sign-in made meanwhile) has ended it, and it is never signed out twice.
void signOut(ApiSession& session, quint64 sessionId) {
    if (session.sessionId() == sessionId)
        session.startLogout();
}

// The client that repeats a request: the request's own options, but no query of its own, since
// the request carries its whole query already and a client's query would be added again.
BaseOptions repeatOptions(const RequestOptions& request) {
    BaseOptions options = RequestOptionsExt::toBaseOptions(request);
    options.queryParameters.clear();
    return options;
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
    options.extra.insert(kSession, ApiSession::current().sessionId());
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
    const quint64 sentIn = sessionOf(failed);
    // A request of a session that has ended (signed out, or another sign-in) brings nothing back:
    // no renewal, no repeat with somebody else's token, no sign-out of the session now.
    if (session.sessionId() != sentIn)
        co_return InterceptorAction::next();
    QString accessToken;
    const std::optional<QString> current = session.token();
    if (current && !current->isEmpty() && failed.headers.value(kAuthorization) != bearer(*current)) {
        // Renewed while this request was under way: repeat with the new token, no second refresh.
        accessToken = *current;
    } else {
        const std::optional<QString> refreshToken = session.refreshToken();
        if (!refreshToken || refreshToken->isEmpty()) {
            signOut(session, sentIn);
            co_return InterceptorAction::next();
        }
        QCoro::Task<TokenRefresh::Outcome> renewal = TokenRefresh::run(*refreshToken, sentIn);
        const TokenRefresh::Outcome outcome = co_await std::move(renewal);
        if (outcome.result == TokenRefresh::Result::NoEffect ||
            outcome.result == TokenRefresh::Result::Dropped)
            co_return InterceptorAction::next();
        if (outcome.result == TokenRefresh::Result::Failed) {
            if (outcome.ranHere)
                signOut(session, sentIn);
            co_return InterceptorAction::next();
        }
        accessToken = outcome.accessToken;
    }
    if (session.sessionId() != sentIn)
        co_return InterceptorAction::next();

    RequestOptions again = failed;
    again.headers.set(kAuthorization, bearer(accessToken));
    HttpClient repeatClient(repeatOptions(again));
    ApiClient::configureClient(repeatClient);
    std::optional<HttpResponse> answer;
    try {
        QCoro::Task<HttpResponse> repeated = repeatClient.request(again);
        answer = co_await std::move(repeated);
    } catch (const std::exception&) {
        answer.reset();
    }
    // The session ended while the repeat was out: its answer is nobody's now.
    if (session.sessionId() != sentIn)
        co_return InterceptorAction::next();
    if (answer)
        co_return InterceptorAction::resolve(*answer);
    signOut(session, sentIn);
    co_return InterceptorAction::next();
}

} // namespace lumaret
