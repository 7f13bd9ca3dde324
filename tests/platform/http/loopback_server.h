#pragma once

// A small in-test HTTP server on 127.0.0.1 (any free port) that logs every request and answers
// with handlers the test installs. Handlers run on the server's threads; the log is locked.
#include <httplib.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace lumaret::test {

struct LoggedRequest {
    QString method;
    QString path;
    QString rawTarget; // path and query exactly as sent
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    QByteArray body;

    QString header(const char* name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? QString() : QString::fromStdString(it->second);
    }
    bool hasHeader(const char* name) const { return headers.count(name) > 0; }
    size_t headerCount(const char* name) const { return headers.count(name); }
};

class LoopbackServer {
public:
    LoopbackServer() {
        // One request per connection, so stopping never waits for an idle kept-alive socket.
        _server.set_keep_alive_max_count(1);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer() {
        releaseStalls();
        _server.stop();
        if (_thread.joinable())
            _thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return _server; }

    // Installs a handler for method and path pattern; each request is logged (body included)
    // before the handler runs, so the log is complete by the time the client has the answer.
    void on(const std::string& method, const std::string& pattern, httplib::Server::Handler handler) {
        auto logged = [this, handler = std::move(handler)](const httplib::Request& request,
                                                           httplib::Response& response) {
            record(request);
            handler(request, response);
        };
        if (method == "GET")
            _server.Get(pattern, logged);
        else if (method == "POST")
            _server.Post(pattern, logged);
        else if (method == "PUT")
            _server.Put(pattern, logged);
        else if (method == "DELETE")
            _server.Delete(pattern, logged);
    }
    int port() const { return _port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

    QList<LoggedRequest> log() const {
        std::lock_guard lock(_mutex);
        return _log;
    }
    QList<LoggedRequest> log(const QString& path) const {
        QList<LoggedRequest> out;
        for (const auto& entry : log())
            if (entry.path == path)
                out.append(entry);
        return out;
    }

    // Blocks a handler thread until the test ends (or releaseStalls), so a request sees silence.
    void stall() {
        std::unique_lock lock(_stallMutex);
        _stallCondition.wait(lock, [this] { return _released.load(); });
    }
    void releaseStalls() {
        _released = true;
        _stallCondition.notify_all();
    }

private:
    void record(const httplib::Request& request) {
        LoggedRequest entry;
        entry.method = QString::fromStdString(request.method);
        entry.path = QString::fromStdString(request.path);
        entry.rawTarget = QString::fromStdString(request.target);
        for (const auto& [name, value] : request.headers)
            entry.headers.emplace(name, value);
        entry.body = QByteArray::fromStdString(request.body);
        std::lock_guard lock(_mutex);
        _log.append(entry);
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    QList<LoggedRequest> _log;
    std::mutex _stallMutex;
    std::condition_variable _stallCondition;
    std::atomic<bool> _released{false};
};

} // namespace lumaret::test
