#pragma once

#include "platform/http/cancel_token.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QUrl;

namespace lumaret {

namespace detail {
// One request waiting for its origin's turn.
class ConnectionTurn : public QObject {
    Q_OBJECT
public:
    bool isGranted = false; // the origin's turn is this request's (counted as running)
    bool cancelled = false;
    bool timedOut = false; // waited longer than its limit
signals:
    void granted();
};
} // namespace detail

// The network managers of this thread's requests that keep no connection alive. Each such
// request has a manager to itself while it runs, and no socket outlives its answer: a manager
// whose server closed the connection as asked (plain http) serves the next request; any other
// goes with its connections, deleted on a thread of its own so that no thread waits for a network
// thread to stop. Over https the next request thus makes its connection anew, offering the host's
// latest TLS session, however soon it follows (a manager would otherwise hand it the cached
// connection object of the last request, whose handshake offers no session). At most
// kPerOriginLimit such requests to one origin run at once — what one manager allows a host —,
// the others wait their turn in the order they came.
class ConnectionPool {
public:
    static constexpr int kPerOriginLimit = 6;

    // A manager held for one request. Releasing it (or destroying the lease) drops the
    // request's connection and gives the origin's turn to the next request waiting.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        QNetworkAccessManager& manager() const { return *_manager; }
        // The answer to a plain-http request said it closes its connection, as asked: the
        // network manager closes that connection itself, and may serve the next request. (Over
        // https the manager would hand the next request the cached connection object, whose next
        // handshake offers no session: such a manager always goes.)
        void markClosedByServer() { _closedByServer = true; }
        void release();

    private:
        friend class ConnectionPool;
        Lease(QString origin, QNetworkAccessManager* manager);

        QString _origin;
        QPointer<QNetworkAccessManager> _manager;
        bool _held = false;
        bool _closedByServer = false;
    };

    // The longest wait for a turn of a request without a connect time-out of its own.
    static constexpr std::chrono::milliseconds kTurnLimit{60'000};

    // Waits at most `limit` for the origin's turn and lends a manager with no connection of its
    // own; nullopt when `cancel` is cancelled first or the limit passed (then the token is not
    // cancelled). A request must not hold a lease while it waits for another.
    static QCoro::Task<std::optional<Lease>> acquire(QUrl url, std::optional<CancelToken> cancel,
                                                     std::chrono::milliseconds limit);

    // The origin's requests of this thread that hold a lease now (for tests and logs).
    static int running(const QUrl& url);

private:
    static QString originOf(const QUrl& url);
    static void giveBack(const QString& origin, QNetworkAccessManager* manager, bool dropConnections);
};

} // namespace lumaret
