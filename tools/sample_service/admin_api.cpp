/*
 * Registers the /__admin/ routes and turns each call into a change of the misbehaviour table,
 * request log, session store or TLS handshake counters, answering with a small JSON object. The
 * table, log and sessions are held by reference and are the same objects the rest of the service
 * uses, so a change applies to the next ordinary request. install must run on the router before
 * serving; the handlers then run on the server's worker threads.
 */
#include "admin_api.h"

#include "http_reply.h"
#include "tls_server.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumaret::sample {

void AdminApi::install(Router& router) {
    router.adminPost("/__admin/misbehave", [this](const auto& req, auto& res) { addMisbehaviour(req, res); });
    router.adminDelete("/__admin/misbehave", [this](const httplib::Request&, httplib::Response& res) {
        // Drops every rule at once; these routes offer no way to remove a single rule.
        _misbehaviour.clear();
        replyJson(res, 200, QJsonObject{{"ok", true}});
    });
    router.adminGet("/__admin/requests", [this](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        // Answers newline-delimited JSON, one line per logged request, not a JSON array.
        res.set_content(_log.jsonLines().toStdString(), "application/x-ndjson");
    });
    router.adminDelete("/__admin/requests", [this](const httplib::Request&, httplib::Response& res) {
        _log.clear();
        replyJson(res, 200, QJsonObject{{"ok", true}});
    });
    router.adminPost("/__admin/tokens", [this](const auto& req, auto& res) { tokens(req, res); });
    // TLS handshakes completed since the start or the last reset (the asking one included).
    router.adminGet("/__admin/tls", [](const httplib::Request&, httplib::Response& res) {
        const TlsServer::Handshakes seen = TlsServer::handshakes();
        replyJson(res, 200, QJsonObject{{"full", seen.full}, {"resumed", seen.resumed}});
    });
    router.adminDelete("/__admin/tls", [](const httplib::Request&, httplib::Response& res) {
        TlsServer::resetHandshakes();
        replyJson(res, 200, QJsonObject{{"ok", true}});
    });
    router.adminGet("/__admin/health", [](const httplib::Request&, httplib::Response& res) {
        replyJson(res, 200, QJsonObject{{"ok", true}});
    });
}

void AdminApi::addMisbehaviour(const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonBody(req);
    // A body that is missing, unparsable or a scalar is refused before any rule is read.
    if (!body || (!body->isObject() && !body->isArray())) {
        replyError(res, 400, QStringLiteral("a JSON rule or a list of rules expected"));
        return;
    }
    // A single object is wrapped so that one loop handles both shapes, e.g. {...} becomes [{...}].
    const QJsonArray list = body->isArray() ? body->array() : QJsonArray{body->object()};
    std::vector<MisbehaviourRule> rules;
    // Every rule is parsed before any is added, so a bad rule in a list of three answers 400 and
    // leaves the table unchanged. A non-object element reaches fromJson as an empty object.
    for (const QJsonValue& v : list) {
        QString error;
        auto rule = MisbehaviourRule::fromJson(v.toObject(), &error);
        if (!rule) {
            replyError(res, 400, error);
            return;
        }
        rules.push_back(std::move(*rule));
    }
    for (auto& rule : rules)
        _misbehaviour.add(std::move(rule));
    // The "added" count is the length of the list given, which equals the number added because any
    // parse failure returned earlier.
    replyJson(res, 200, QJsonObject{{"ok", true}, {"added", static_cast<int>(list.size())}});
}

void AdminApi::tokens(const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonBody(req);
    // A missing or non-object body becomes an empty object, so the call changes nothing and only
    // reports the current settings.
    const QJsonObject o = body && body->isObject() ? body->object() : QJsonObject();
    if (o.contains("accessLifetimeSeconds")) {
        // toInt(-1) turns a non-integer value, such as the string "30", into -1 so it is refused
        // along with negatives; 0 is accepted.
        const int seconds = o.value("accessLifetimeSeconds").toInt(-1);
        // Returning here leaves all three settings untouched, because the lifetime is the first
        // one applied.
        if (seconds < 0) {
            replyError(res, 400, QStringLiteral("accessLifetimeSeconds must be a non-negative number"));
            return;
        }
        _sessions.setAccessLifetime(seconds);
    }
    // Expiring runs after any new lifetime is set; a false or non-boolean value skips it.
    if (o.value("expireAccessTokens").toBool())
        _sessions.expireAccessTokens();
    // A present but non-boolean value falls back to true and turns rotation on.
    if (o.contains("rotateRefreshTokens"))
        _sessions.setRotateRefreshTokens(o.value("rotateRefreshTokens").toBool(true));
    replyJson(res, 200,
              QJsonObject{{"ok", true},
                          {"accessLifetimeSeconds", _sessions.accessLifetime()},
                          {"rotateRefreshTokens", _sessions.rotatesRefreshTokens()}});
}

} // namespace lumaret::sample
