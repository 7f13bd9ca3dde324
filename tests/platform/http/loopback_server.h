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
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer() {
        releaseStalls();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }

    // Installs a handler for method and path pattern; each request is logged (body included)
    // before the handler runs, so the log is complete by the time the client has the answer.
    void on(const std::string& method, const std::string& pattern, httplib::Server::Handler handler) {
        auto logged = [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            record(request);
            handler(request, response);
        };
        if (method == "GET")
            m_server.Get(pattern, logged);
        else if (method == "POST")
            m_server.Post(pattern, logged);
        else if (method == "PUT")
            m_server.Put(pattern, logged);
        else if (method == "DELETE")
            m_server.Delete(pattern, logged);
    }
    int port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    QList<LoggedRequest> log() const {
        std::lock_guard lock(m_mutex);
        return m_log;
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
        std::unique_lock lock(m_stallMutex);
        m_stallCondition.wait(lock, [this] { return m_released.load(); });
    }
    void releaseStalls() {
        m_released = true;
        m_stallCondition.notify_all();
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
        std::lock_guard lock(m_mutex);
        m_log.append(entry);
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    QList<LoggedRequest> m_log;
    std::mutex m_stallMutex;
    std::condition_variable m_stallCondition;
    std::atomic<bool> m_released{false};
};

} // namespace lumaret::test
