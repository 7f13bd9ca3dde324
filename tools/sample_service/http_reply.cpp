/*
 * Helpers shared by the handlers for JSON and error replies, query parameters, bearer tokens, JSON
 * bodies and path-segment checks.
 */
#include "http_reply.h"

#include <QJsonArray>
#include <QJsonObject>

#include <strings.h>

namespace lumaret::sample {

void replyJson(httplib::Response& res, int status, const QJsonValue& value) {
    QByteArray text;
    // A QJsonDocument holds only an array or an object, so a scalar is wrapped in a one-element
    // array and the brackets are cut off: the string ok becomes ["ok"], then "ok".
    if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    res.status = status;
    res.set_content(text.toStdString(), "application/json; charset=utf-8");
}

void replyError(httplib::Response& res, int status, const QString& detail) {
    // The same text goes under both detail and message, next to a status of error.
    replyJson(res, status, QJsonObject{{"detail", detail}, {"message", detail}, {"status", "error"}});
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
    if (!req.has_header("Authorization"))
        return std::nullopt;
    const std::string value = req.get_header_value("Authorization");
    static const std::string prefix = "bearer ";
    // A value shorter than the prefix counts only if it is exactly bearer in any case, which gives
    // an empty token; Bearer gives "", while Basic gives no token.
    if (value.size() < prefix.size())
        return value.size() == prefix.size() - 1 && strncasecmp(value.c_str(), "bearer", 6) == 0
                   ? std::optional<std::string>(std::string())
                   : std::nullopt;
    // The scheme and its space are matched without regard to case, so "BEARER abc" gives abc and
    // "Basic abc" gives no token.
    if (strncasecmp(value.c_str(), prefix.c_str(), prefix.size()) != 0)
        return std::nullopt;
    return value.substr(prefix.size());
}

std::optional<QJsonDocument> jsonBody(const httplib::Request& req) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    // An empty body is also a parse error, so it gives nullopt rather than an empty document.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

QString param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? QString::fromStdString(req.get_param_value(name)) : QString();
}

int intParam(const httplib::Request& req, const char* name, int fallback) {
    bool ok = false;
    // Surrounding spaces are allowed, while negatives, non-numbers and values too big for int all
    // give the fallback; " 12 " gives 12 and "-3" gives the fallback.
    const int value = param(req, name).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

bool isSafeSegment(const std::string& value) {
    // Only whole-segment dot names are refused; "..." or "a..b" pass because they contain no
    // separator.
    if (value.empty() || value == "." || value == "..")
        return false;
    for (char c : value) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

} // namespace lumaret::sample
