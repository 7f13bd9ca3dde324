#include "router.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace lumaret::sample {

namespace {
const char* const kHtmlErrorPage =
    "<!DOCTYPE html>\n<html><head><title>Service Unavailable</title></head>"
    "<body><h1>Service Unavailable</h1><p>The server is temporarily unable to service your request.</p>"
    "</body></html>\n";

// httplib compresses a text or JSON answer for a client that accepts brotli with brotli at its
// best and slowest quality: about 200 ms for a 68 KB JSON answer and 3 s for 1 MB, which swamped
// every timing taken against the service (Qt accepts brotli). With "br" gone from the request's
// Accept-Encoding, httplib takes gzip instead, a few milliseconds, so clients still meet a
// compressed answer. httplib picks brotli whenever the field holds "br" anywhere, hence the
// plain substring test. The request is httplib's own non-const object, handed to handlers as
// const; it is read again when the answer is written, after the handler.
void refuseBrotli(const httplib::Request& req) {
    auto& headers = const_cast<httplib::Headers&>(req.headers);
    const auto [first, last] = headers.equal_range("Accept-Encoding");
    for (auto it = first; it != last; ++it) {
        std::string kept;
        std::size_t from = 0;
        while (from <= it->second.size()) {
            const std::size_t comma = std::min(it->second.find(',', from), it->second.size());
            const std::string coding = it->second.substr(from, comma - from);
            if (coding.find("br") == std::string::npos && coding.find_first_not_of(' ') != std::string::npos)
                kept += (kept.empty() ? "" : ",") + coding;
            from = comma + 1;
        }
        it->second = kept;
    }
}
} // namespace

Router::Router(httplib::Server& server, RequestLog& log, MisbehaviourTable& misbehaviour)
    : _server(server), _log(log), _misbehaviour(misbehaviour) {}

std::vector<std::string> Router::patterns(const std::string& pattern,
                                          std::initializer_list<std::string> aliases) {
    std::vector<std::string> out{pattern};
    for (const std::string& alias : aliases)
        out.push_back(alias + pattern);
    return out;
}

void Router::get(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases) {
    for (const std::string& p : patterns(pattern, aliases))
        _server.Get(p, wrap(handler));
}

void Router::post(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases) {
    for (const std::string& p : patterns(pattern, aliases))
        _server.Post(p, wrap(handler));
}

void Router::put(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases) {
    for (const std::string& p : patterns(pattern, aliases))
        _server.Put(p, wrap(handler));
}

void Router::del(const std::string& pattern, Handler handler, std::initializer_list<std::string> aliases) {
    for (const std::string& p : patterns(pattern, aliases))
        _server.Delete(p, wrap(handler));
}

void Router::adminGet(const std::string& pattern, Handler handler) {
    _server.Get(pattern, std::move(handler));
}
void Router::adminPost(const std::string& pattern, Handler handler) {
    _server.Post(pattern, std::move(handler));
}
void Router::adminDelete(const std::string& pattern, Handler handler) {
    _server.Delete(pattern, std::move(handler));
}

void Router::installFallback() {
    const Handler notFound = [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(R"({"detail":"Not Found"})", "application/json");
    };
    _server.Get(".*", wrap(notFound));
    _server.Post(".*", wrap(notFound));
    _server.Put(".*", wrap(notFound));
    _server.Delete(".*", wrap(notFound));
    _server.Patch(".*", wrap(notFound));
}

Router::Handler Router::wrap(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // The rule is taken before the request shows in the log: a test that saw the request
        // there and then clears the table releases it, whatever the order of the threads.
        const auto rule = _misbehaviour.take(req.method, req.path, req.target);
        _log.record(req);
        refuseBrotli(req);
        if (rule) {
            apply(*rule, res, false);
            if (rule->mode != MisbehaviourRule::Mode::Delay &&
                rule->mode != MisbehaviourRule::Mode::Truncate &&
                rule->mode != MisbehaviourRule::Mode::Stall &&
                rule->mode != MisbehaviourRule::Mode::Trickle && rule->mode != MisbehaviourRule::Mode::Hold)
                return;
        }
        handler(req, res);
        if (rule)
            apply(*rule, res, true);
    };
}

namespace {
constexpr std::size_t kTricklePieceBytes = 4096;
} // namespace

void Router::apply(const MisbehaviourRule& rule, httplib::Response& res, bool afterHandler) {
    using Mode = MisbehaviourRule::Mode;
    if (!afterHandler) {
        switch (rule.mode) {
        case Mode::Delay:
            sleepFor(rule.ms);
            return;
        case Mode::Status:
            res.status = rule.status;
            res.set_content(R"({"detail":"sample service misbehaviour","status":"error"})",
                            "application/json");
            return;
        case Mode::Html:
            res.status = rule.status;
            res.set_content(kHtmlErrorPage, "text/html; charset=utf-8");
            return;
        case Mode::Body:
            res.status = rule.status;
            res.set_content(rule.body, rule.contentType);
            return;
        case Mode::Endless:
            endless(rule, res);
            return;
        case Mode::Truncate:
        case Mode::Stall:
        case Mode::Trickle:
            return;
        case Mode::Hold: {
            // Until a test clears the table: it decides when the answer comes, whatever the load.
            const std::uint64_t mark = rule.clearsWhenTaken;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(rule.ms);
            while (!_stopping && _misbehaviour.clears() == mark && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        }
        return;
    }
    if (rule.mode == Mode::Delay || rule.mode == Mode::Hold)
        return; // the wait came before the handler; the answer itself is whole

    // Truncate, stall and trickle keep the real answer's status, headers and announced length;
    // truncate and stall then send less than they announced (half of the body, or nothing until
    // the stall ends), trickle all of it in small pieces with a pause between them.
    std::shared_ptr<std::string> body;
    httplib::ContentProvider original;
    std::size_t length = 0;
    if (res.content_provider_) {
        original = res.content_provider_;
        length = res.content_length_;
    } else {
        body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        length = body->size();
    }
    const std::string type = res.has_header("Content-Type") ? res.get_header_value("Content-Type")
                                                            : std::string("application/octet-stream");
    const bool stall = rule.mode == Mode::Stall;
    const bool trickle = rule.mode == Mode::Trickle;
    const std::size_t sendUpTo = stall ? 0 : trickle ? length : length / 2;
    const int ms = rule.ms;
    res.content_provider_ = nullptr;
    res.headers.erase("Content-Type");
    res.set_content_provider(length, type,
                             [this, body, original, sendUpTo, stall, trickle,
                              ms](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                                 if (offset >= sendUpTo) {
                                     if (stall)
                                         sleepFor(ms);
                                     return false; // closes the connection short of the announced length
                                 }
                                 // A trickle sends the whole answer, a small piece at a time.
                                 if (trickle && offset > 0)
                                     sleepFor(ms);
                                 const std::size_t n = std::min(trickle ? kTricklePieceBytes : want,
                                                                std::min(want, sendUpTo - offset));
                                 if (body)
                                     return sink.write(body->data() + offset, n);
                                 return original(offset, n, sink);
                             });
}

void Router::endless(const MisbehaviourRule& rule, httplib::Response& res) {
    // Bytes for as long as the client reads them (or up to the announced length).
    static const std::string block(64 * 1024, 'E');
    res.status = 200;
    if (rule.length > 0)
        res.set_content_provider(rule.length, "application/octet-stream",
                                 [this](std::size_t, std::size_t want, httplib::DataSink& sink) {
                                     return !_stopping &&
                                            sink.write(block.data(), std::min(want, block.size()));
                                 });
    else
        res.set_chunked_content_provider("application/octet-stream",
                                         [this](std::size_t, httplib::DataSink& sink) {
                                             return !_stopping && sink.write(block.data(), block.size());
                                         });
}

void Router::sleepFor(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!_stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
}

} // namespace lumaret::sample
