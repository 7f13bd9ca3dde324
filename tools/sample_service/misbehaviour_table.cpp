/*
 * Turns test-supplied JSON into misbehaviour rules and keeps them in a mutex-guarded list that
 * request handling consults. fromJson checks the prefix, mode and status and fills defaults that
 * depend on the mode. take returns the first matching rule and spends one of its uses, while clear
 * empties the list and bumps a counter that each taken rule carries.
 */
#include "misbehaviour_table.h"

#include <QString>

#include <algorithm>

namespace lumaret::sample {

std::optional<MisbehaviourRule> MisbehaviourRule::fromJson(const QJsonObject& json, QString* error) {
    MisbehaviourRule rule;
    rule.pathPrefix = json.value("path").toString().toStdString();
    // take matches this prefix against the start of the request path, so it must be non-empty and
    // start with a slash.
    if (rule.pathPrefix.empty() || rule.pathPrefix.front() != '/') {
        *error = QStringLiteral("\"path\" must be a path prefix starting with /");
        return std::nullopt;
    }
    const QString mode = json.value("mode").toString();
    if (mode == "delay")
        rule.mode = Mode::Delay;
    else if (mode == "status")
        rule.mode = Mode::Status;
    else if (mode == "truncate")
        rule.mode = Mode::Truncate;
    else if (mode == "html")
        rule.mode = Mode::Html;
    else if (mode == "stall")
        rule.mode = Mode::Stall;
    else if (mode == "body")
        rule.mode = Mode::Body;
    else if (mode == "endless")
        rule.mode = Mode::Endless;
    else if (mode == "trickle")
        rule.mode = Mode::Trickle;
    else if (mode == "hold")
        rule.mode = Mode::Hold;
    else {
        *error = QStringLiteral(
            "\"mode\" must be delay, status, truncate, html, stall, body, endless, trickle or hold");
        return std::nullopt;
    }
    // The method is upper-cased here and take compares it exactly with the method it is given.
    rule.method = json.value("method").toString().toUpper().toStdString();
    rule.contains = json.value("contains").toString().toStdString();
    // The default ms is 120000 for stall, 5 for trickle, 60000 for hold and 0 otherwise; a
    // negative value becomes 0.
    rule.ms = std::max(0, json.value("ms").toInt(rule.mode == Mode::Stall     ? 120000
                                                 : rule.mode == Mode::Trickle ? 5
                                                 : rule.mode == Mode::Hold    ? 60000
                                                                              : 0));
    rule.count = json.value("count").toInt(1);
    // Html and body answer with content, so they default to 200; the others default to 500. Both
    // pass the 100–599 check below.
    rule.status = json.value("status").toInt(rule.mode == Mode::Html || rule.mode == Mode::Body ? 200 : 500);
    rule.body = json.value("body").toString().toStdString();
    // The length is read as a double so it can go past the int range; a negative or absent value
    // becomes 0.
    rule.length = static_cast<std::uint64_t>(std::max(0.0, json.value("length").toDouble(0)));
    if (json.contains("contentType"))
        rule.contentType = json.value("contentType").toString().toStdString();
    if (rule.status < 100 || rule.status > 599) {
        *error = QStringLiteral("\"status\" must be an HTTP status");
        return std::nullopt;
    }
    return rule;
}

void MisbehaviourTable::add(MisbehaviourRule rule) {
    std::lock_guard lock(_mutex);
    _rules.push_back(std::move(rule));
}

void MisbehaviourTable::clear() {
    std::lock_guard lock(_mutex);
    _rules.clear();
    ++_clears;
}

// Rules are tried in the order they were added, so an earlier matching rule hides a later one.
std::optional<MisbehaviourRule> MisbehaviourTable::take(const std::string& method, const std::string& path,
                                                        const std::string& target) {
    std::lock_guard lock(_mutex);
    for (auto it = _rules.begin(); it != _rules.end(); ++it) {
        // rfind at position 0 is a starts-with test: the prefix /files matches /files/a.zip and
        // also /filesX.
        if (path.rfind(it->pathPrefix, 0) != 0)
            continue;
        if (!it->method.empty() && it->method != method)
            continue;
        if (!it->contains.empty() && target.find(it->contains) == std::string::npos)
            continue;
        // The copy is made before erase, which would invalidate it.
        MisbehaviourRule rule = *it;
        rule.clearsWhenTaken = _clears;
        // Only a positive count is spent. Count 2 applies twice and is then removed; count 0 never
        // reaches the decrement and stays.
        if (it->count > 0 && --it->count == 0)
            _rules.erase(it);
        return rule;
    }
    return std::nullopt;
}

} // namespace lumaret::sample
