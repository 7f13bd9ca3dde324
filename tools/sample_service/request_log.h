#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <httplib.h>

#include <deque>
#include <mutex>

namespace lumaret::sample {

// Every request the service received, in arrival order, for tests to inspect through the admin
// endpoint. Kept in memory only and bounded, so a long demo run cannot fill the disk.
class RequestLog {
public:
    explicit RequestLog(std::size_t capacity = 20000) : _capacity(capacity) {}

    void record(const httplib::Request& req);
    // One JSON object per line: method, path, query (object), headers (object, lower-case
    // names), body (text).
    QByteArray jsonLines() const;
    void clear();

private:
    static QJsonObject describe(const httplib::Request& req);

    mutable std::mutex _mutex;
    std::deque<QJsonObject> _entries;
    std::size_t _capacity;
};

} // namespace lumaret::sample
