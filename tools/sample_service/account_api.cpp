/*
 * Serves the account HTTP calls by binding each route to one member handler, which reads form
 * fields, query parameters or a JSON body, calls the shared AccountStore and SessionStore, and
 * answers through replyJson or replyError. Sign-in and refresh both answer the token object built
 * by tokensJson. Profile, password change and deletion first pass the request through the
 * AuthGuard. When it yields no user, they return without writing anything themselves. install must
 * run before the router dispatches, and the stores must outlive this object since it holds
 * references to them.
 */
#include "account_api.h"

#include "http_reply.h"

#include <QJsonObject>

namespace lumaret::sample {

namespace {
QJsonObject tokensJson(const TokenPair& pair) {
    QJsonObject out{
        {"access_token", QString::fromStdString(pair.accessToken)},
        {"token_type", "bearer"},
        {"expires_in", pair.expiresInSeconds},
    };
    // A pair with an empty refresh token yields an object without the refresh_token key rather
    // than one holding an empty string.
    if (!pair.refreshToken.empty())
        out.insert("refresh_token", QString::fromStdString(pair.refreshToken));
    return out;
}

// Form fields of an url-encoded body (httplib merges them with the query into params).
QString formField(const httplib::Request& req, const char* name) {
    return param(req, name);
}
} // namespace

void AccountApi::install(Router& router) {
    // Each lambda captures this, so the AccountApi must stay alive for as long as the router can
    // dispatch to these routes.
    router.post("/k47/v1/login", [this](const auto& req, auto& res) { login(req, res); });
    router.post("/k47/v1/refresh_token", [this](const auto& req, auto& res) { refresh(req, res); });
    router.get("/k47/v1/myuser", [this](const auto& req, auto& res) { profile(req, res); });
    router.post("/k47/v1/register", [this](const auto& req, auto& res) { registerAccount(req, res); });
    router.get("/k47/v1/reset_password", [this](const auto& req, auto& res) { resetPassword(req, res); });
    router.put("/k47/v1/forgot_password", [this](const auto& req, auto& res) { changePassword(req, res); });
    router.del("/k47/v1/delete-account", [this](const auto& req, auto& res) { deleteAccount(req, res); });
}

void AccountApi::login(const httplib::Request& req, httplib::Response& res) {
    const QString grant = formField(req, "grant_type");
    // A missing grant_type counts as the password grant; any other value is refused with 400
    // before the credentials are looked at.
    if (!grant.isEmpty() && grant != QLatin1String("password")) {
        replyError(res, 400, QStringLiteral("unsupported_grant_type"));
        return;
    }
    // The username field may carry either the user name or the e-mail, since authenticate matches
    // both.
    const auto user = _accounts.authenticate(formField(req, "username"), formField(req, "password"));
    if (!user) {
        replyError(res, 401, QStringLiteral("Incorrect username or password"));
        // Only the 401 answer carries the Bearer challenge header.
        res.set_header("WWW-Authenticate", "Bearer");
        return;
    }
    replyJson(res, 200, tokensJson(_sessions.issue(*user)));
}

void AccountApi::refresh(const httplib::Request& req, httplib::Response& res) {
    const QString token = formField(req, "refresh_token");
    // An empty field short-circuits to nullopt, so the session store is never asked about an empty
    // token.
    const auto pair = token.isEmpty() ? std::nullopt : _sessions.refresh(token.toStdString());
    if (!pair) {
        replyError(res, 401, QStringLiteral("Invalid refresh token"));
        return;
    }
    replyJson(res, 200, tokensJson(*pair));
}

void AccountApi::profile(const httplib::Request& req, httplib::Response& res) {
    const auto user = _guard.require(req, res);
    if (!user)
        return;
    // A request that passes the guard may still name an id no longer in the store; that case
    // answers 404, not 401.
    const auto account = _accounts.find(*user);
    if (!account) {
        replyError(res, 404, QStringLiteral("User not found"));
        return;
    }
    replyJson(res, 200, AccountStore::profileJson(*account));
}

void AccountApi::registerAccount(const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonBody(req);
    if (!body || !body->isObject()) {
        replyError(res, 422, QStringLiteral("JSON object expected"));
        return;
    }
    const QJsonObject o = body->object();
    NewAccount n;
    // User name, password and e-mail come from the keys f02, f03 and f04, the other fields from
    // plain names, and only the e-mail is trimmed.
    n.username = o.value("f02").toString();
    n.password = o.value("f03").toString();
    n.email = o.value("f04").toString().trimmed();
    n.firstName = o.value("first_name").toString();
    n.lastName = o.value("last_name").toString();
    n.phone = o.value("phone").toString();
    // The name is tested after trimming, so an all-blank name fails with 422, while the password
    // only has to be non-empty.
    if (n.username.trimmed().isEmpty() || n.password.isEmpty()) {
        replyError(res, 422, QStringLiteral("กรุณากรอกชื่อผู้ใช้งานและรหัสผ่าน"));
        return;
    }
    QString error;
    // On a clash create fills error with the reason, which becomes the text of the 400 answer.
    const auto id = _accounts.create(n, &error);
    if (!id) {
        replyError(res, 400, error);
        return;
    }
    replyJson(res, 200, QJsonObject{{"user_id", *id}, {"message", "ลงทะเบียนเรียบร้อย"}});
}

void AccountApi::resetPassword(const httplib::Request& req, httplib::Response& res) {
    const QString email = param(req, "email").trimmed();
    // Both outcomes answer 200, so a caller tells them apart only by the detail key versus the
    // message key.
    if (email.isEmpty() || !_accounts.findByEmail(email)) {
        // Not an error status: the service answers why no mail went out.
        replyJson(res, 200, QJsonObject{{"detail", "ไม่พบข้อมูลผู้ใช้งาน"}});
        return;
    }
    replyJson(res, 200, QJsonObject{{"message", "ระบบได้ส่งลิงก์สำหรับตั้งรหัสผ่านใหม่ไปยังอีเมลของคุณแล้ว"}});
}

void AccountApi::changePassword(const httplib::Request& req, httplib::Response& res) {
    const auto user = _guard.require(req, res);
    if (!user)
        return;
    const auto body = jsonBody(req);
    const QString newPassword =
        body && body->isObject() ? body->object().value("newPassword").toString() : QString();
    if (newPassword.isEmpty()) {
        replyError(res, 422, QStringLiteral("newPassword is required"));
        return;
    }
    // setPassword replaces salt and digest; this handler leaves the user's sessions untouched.
    _accounts.setPassword(*user, newPassword);
    replyJson(res, 200, QJsonObject{{"message", "เปลี่ยนรหัสผ่านเรียบร้อยแล้ว"}});
}

void AccountApi::deleteAccount(const httplib::Request& req, httplib::Response& res) {
    const auto user = _guard.require(req, res);
    if (!user)
        return;
    // Removal and session revocation both run before the reply, and the reply is success whatever
    // they return.
    _accounts.remove(*user);
    _sessions.revokeUser(*user);
    replyJson(res, 200, QJsonObject{{"status", "success"}, {"message", "ลบบัญชีผู้ใช้งานเรียบร้อยแล้ว"}});
}

} // namespace lumaret::sample
