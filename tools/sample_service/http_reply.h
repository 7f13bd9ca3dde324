#pragma once

#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <httplib.h>

#include <optional>
#include <string>

namespace lumaret::sample {

// Small helpers shared by every handler of the service, so that answers look alike.
void replyJson(httplib::Response& res, int status, const QJsonValue& value);
// An error answer shaped like the book service's own: {"detail": ..., "message": ...}.
void replyError(httplib::Response& res, int status, const QString& detail);

// The token of an "Authorization: Bearer <token>" header; nullopt when the header is absent or
// is not a bearer header. An empty token ("Bearer ") comes back as an empty string.
std::optional<std::string> bearerToken(const httplib::Request& req);

// The request body decoded as JSON; nullopt when it is not valid JSON.
std::optional<QJsonDocument> jsonBody(const httplib::Request& req);

QString param(const httplib::Request& req, const char* name);
// A non-negative integer query value, or the fallback when absent or malformed.
int intParam(const httplib::Request& req, const char* name, int fallback);

// Checks that a value taken from a request may become one path component: one non-empty
// segment without separators, NUL, "." or "..".
bool isSafeSegment(const std::string& value);

} // namespace lumaret::sample
