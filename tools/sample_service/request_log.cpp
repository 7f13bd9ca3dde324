/*
 * Keeps a bounded history of incoming requests as JSON objects that tests read back as JSON Lines.
 * record describes a request outside the lock and drops the oldest entries past the capacity, and
 * jsonLines and clear lock the same deque.
 */
#include "request_log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace lumaret::sample {

void RequestLog::record(const httplib::Request& req) {
    // describe only reads the request, so it runs before the lock is taken.
    QJsonObject entry = describe(req);
    std::lock_guard lock(_mutex);
    _entries.push_back(std::move(entry));
    // The oldest entries go first: with capacity 3, a fourth record drops the first.
    while (_entries.size() > _capacity)
        _entries.pop_front();
}

QByteArray RequestLog::jsonLines() const {
    std::lock_guard lock(_mutex);
    QByteArray out;
    for (const QJsonObject& entry : _entries) {
        // The compact form keeps each entry on one line, so the output parses line by line.
        out += QJsonDocument(entry).toJson(QJsonDocument::Compact);
        out += '\n';
    }
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(_mutex);
    _entries.clear();
}

QJsonObject RequestLog::describe(const httplib::Request& req) {
    QJsonObject headers;
    for (const auto& [key, value] : req.headers) {
        // httplib adds the peer's address as pseudo headers; they were not sent by the client.
        if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
            continue;
        // Names are lower-cased, and when a header repeats, the later value replaces the earlier
        // one.
        headers.insert(QString::fromStdString(key).toLower(), QString::fromStdString(value));
    }
    const auto target = QString::fromStdString(req.target);
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    // Everything after the first ? is kept undecoded, and a target with no ? gives an empty
    // rawQuery.
    const QString rawQuery = mark < 0 ? QString() : target.mid(mark + 1);
    // Taken from the target rather than httplib's params, which also hold the fields of a form body.
    QJsonObject query;
    // A repeated query key keeps only its last value.
    for (const auto& [key, value] : QUrlQuery(rawQuery).queryItems(QUrl::FullyDecoded))
        query.insert(key, value);
    // time is the milliseconds since the epoch at the moment the request is described.
    return QJsonObject{
        {"method", QString::fromStdString(req.method)},
        {"path", QString::fromStdString(req.path)},
        {"rawQuery", rawQuery},
        {"query", query},
        {"headers", headers},
        {"body", QString::fromUtf8(req.body.data(), static_cast<qsizetype>(req.body.size()))},
        {"time", QDateTime::currentMSecsSinceEpoch()},
    };
}

} // namespace lumaret::sample
