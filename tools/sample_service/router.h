#pragma once

#include "misbehaviour_table.h"
#include "request_log.h"

#include <httplib.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace lumaret::sample {

// Registers the service's routes on the HTTP server. Every handler is wrapped so that the
// request is logged and the misbehaviour switches apply; a route may also be reachable under
// the path prefix of the server role it belongs to (for example "/files").
class Router {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    Router(httplib::Server& server, RequestLog& log, MisbehaviourTable& misbehaviour);

    // `pattern` is a regular expression for the path; `aliases` are path prefixes under which
    // the same route also answers. GET routes answer HEAD too.
    void get(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases = {});
    void post(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases = {});
    void put(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases = {});
    void del(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases = {});

    // Routes that tests use to steer the service are neither logged nor misbehave.
    void adminGet(const std::string& pattern, Handler handler);
    void adminPost(const std::string& pattern, Handler handler);
    void adminDelete(const std::string& pattern, Handler handler);

    // Answers every request no route took with a logged 404, so tests can see wrong addresses.
    // Call after every route is installed.
    void installFallback();

    // Wakes stalled and delayed answers so that the server can stop.
    void stopping() { _stopping = true; }

private:
    Handler wrap(Handler handler);
    void apply(const MisbehaviourRule& rule, httplib::Response& res, bool afterHandler);
    void endless(const MisbehaviourRule& rule, httplib::Response& res);
    void sleepFor(int ms) const;
    static std::vector<std::string> patterns(const std::string& pattern,
                                             std::initializer_list<std::string> aliases);

    httplib::Server& _server;
    RequestLog& _log;
    MisbehaviourTable& _misbehaviour;
    std::atomic<bool> _stopping{false};
};

} // namespace lumaret::sample
