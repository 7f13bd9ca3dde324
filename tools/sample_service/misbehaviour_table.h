#pragma once

#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumaret::sample {

// One way of misbehaving that tests switch on for requests whose path starts with a prefix.
struct MisbehaviourRule {
    enum class Mode { Delay, Status, Truncate, Html, Stall, Body, Endless, Trickle, Hold };

    std::string pathPrefix;
    std::string method;   // empty: any method
    std::string contains; // empty: any target; else a substring of path + "?" + raw query
    Mode mode = Mode::Status;
    int ms = 0;       // delay before answering, how long a stall lasts, the pause between trickled
                      // pieces, or the longest a hold waits (default 60 s)
    int count = 1;    // how many requests it applies to; 0 or negative: every request
    int status = 500; // for status, html and body
    std::string body; // for body
    std::string contentType = "application/json";
    std::uint64_t length = 0; // for endless: the length it announces; 0: none (chunked)
    // Set by MisbehaviourTable::take: the table's clears() then. A held request goes on once
    // clear() has run since, even when it ran before the request came to wait.
    std::uint64_t clearsWhenTaken = 0;

    // Reads {"path", "method", "contains", "mode", "ms", "count", "status", "body", "contentType",
    // "length"};
    // nullopt (and a reason) for an unknown mode or a missing path.
    static std::optional<MisbehaviourRule> fromJson(const QJsonObject& json, QString* error);
};

// The switched-on rules; the first matching rule with uses left applies to a request.
class MisbehaviourTable {
public:
    void add(MisbehaviourRule rule);
    // Removes every rule and lets the held requests go on.
    void clear();
    // How many times clear() ran: a held request goes on once it has changed.
    std::uint64_t clears() const { return _clears; }
    // The rule for this request, its use counted; nullopt when none applies.
    std::optional<MisbehaviourRule> take(const std::string& method, const std::string& path,
                                         const std::string& target);

private:
    std::mutex _mutex;
    std::vector<MisbehaviourRule> _rules;
    std::atomic<std::uint64_t> _clears{0};
};

} // namespace lumaret::sample
