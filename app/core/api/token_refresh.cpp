/*
 * Runs at most one token renewal per session at a time: run either joins the renewal held in
 * running() when it belongs to the same session or starts a new one, and refreshOnce posts the
 * refresh token to the main API and stores what comes back. Joiners wait on the finished signal
 * and receive a copy of the starter's outcome. The session number is rechecked after each await,
 * so an answer that arrives after a sign-in or sign-out stores nothing further.
 */
#include "core/api/token_refresh.h"

#include "core/api/api_client.h"
#include "core/api/api_session.h"
#include "core/api/endpoints.h"
#include "core/constants/app_config.h"
#include "platform/http/http_client.h"

#include <QDebug>
#include <QJsonObject>

#include <qcoro/qcorosignal.h>

namespace lumaret {

namespace {

using namespace std::chrono_literals;

// The renewal now running, shared by all callers; empty between renewals.
std::shared_ptr<TokenRefresh>& running() {
    static std::shared_ptr<TokenRefresh> current;
    return current;
}

} // namespace

QCoro::Task<TokenRefresh::Outcome> TokenRefresh::run(QString refreshToken, quint64 sessionId) {
    // A renewal still running for an ended session is no answer for this one.
    if (std::shared_ptr<TokenRefresh> joined = running(); joined && joined->_sessionId == sessionId) {
        // _done is set before finished is emitted, so a joiner that finds it true reads the
        // outcome without waiting; the joined pointer keeps the object alive while it waits.
        if (!joined->_done) {
            auto signal = qCoro(joined.get(), &TokenRefresh::finished);
            co_await std::move(signal);
        }
        Outcome shared = joined->_outcome;
        shared.ranHere = false;
        co_return shared;
    }
    auto self = std::make_shared<TokenRefresh>();
    self->_sessionId = sessionId;
    running() = self;
    QCoro::Task<Outcome> renewal = refreshOnce(std::move(refreshToken), sessionId);
    Outcome outcome = co_await std::move(renewal);
    outcome.ranHere = true;
    self->_outcome = outcome;
    self->_done = true;
    // A renewal started for a newer session may have taken the slot meanwhile, so only this
    // renewal's own entry is cleared, and before the signal.
    if (running() == self)
        running().reset();
    emit self->finished();
    co_return outcome;
}

QCoro::Task<TokenRefresh::Outcome> TokenRefresh::refreshOnce(QString refreshToken, quint64 sessionId) {
    // Result starts as Failed, so an answer without a text access_token ends as Failed.
    Outcome outcome;
    const auto sessionEnded = [sessionId] { return ApiSession::current().sessionId() != sessionId; };
    try {
        const HttpClient client(BaseOptions{
            .baseUrl = AppConfig::baseUrlLumaret(), .connectTimeout = 30s, .receiveTimeout = 30s});
        RequestOptions options;
        options.maxBytes = ApiClient::kJsonAnswerLimit;
        options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
        const FormFields fields{{QStringLiteral("refresh_token"), refreshToken}};
        QCoro::Task<HttpResponse> call =
            client.post(Endpoints::refreshToken(), RequestBody::form(fields), options);
        const HttpResponse answer = co_await std::move(call);
        if (sessionEnded()) {
            outcome.result = Result::Dropped;
            co_return outcome;
        }
        if (answer.statusCode != 200 && answer.statusCode != 201) {
            outcome.result = Result::NoEffect;
            co_return outcome;
        }
        const QJsonObject body = answer.json().toObject();
        const QJsonValue accessToken = body.value(QLatin1String("access_token"));
        if (!accessToken.isString()) {
            qWarning() << "token refresh: the answer holds no access token";
            co_return outcome;
        }
        QCoro::Task<> storeAccess = ApiSession::current().setToken(accessToken.toString());
        co_await std::move(storeAccess);
        if (sessionEnded()) {
            outcome.result = Result::Dropped;
            co_return outcome;
        }
        const QJsonValue renewedRefreshToken = body.value(QLatin1String("refresh_token"));
        // When the answer carries no new refresh_token, the stored one stays.
        if (renewedRefreshToken.isString()) {
            QCoro::Task<> storeRefresh =
                ApiSession::current().setRefreshToken(renewedRefreshToken.toString());
            co_await std::move(storeRefresh);
        }
        outcome.result = Result::Renewed;
        outcome.accessToken = accessToken.toString();
    } catch (const std::exception& error) {
        qWarning() << "token refresh failed:" << error.what();
        outcome.result = sessionEnded() ? Result::Dropped : Result::Failed;
    }
    co_return outcome;
}

} // namespace lumaret
