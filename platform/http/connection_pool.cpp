#include "platform/http/connection_pool.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <deque>
#include <memory>
#include <vector>

namespace lumaret {

namespace {

struct OriginState {
    int running = 0;
    std::deque<QPointer<detail::ConnectionTurn>> waiting;
};

// Each thread has managers of its own (a manager serves only the thread it lives in).
struct PoolState {
    QHash<QString, OriginState> origins;
    std::vector<QPointer<QNetworkAccessManager>> idle;
};

PoolState& pool() {
    thread_local PoolState state;
    return state;
}

QNetworkAccessManager* newManager() {
    auto* manager = new QNetworkAccessManager;
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        manager->setParent(app);
    else
        QObject::connect(QThread::currentThread(), &QThread::finished, manager, &QObject::deleteLater);
    return manager;
}

QNetworkAccessManager* takeIdleManager() {
    std::vector<QPointer<QNetworkAccessManager>>& idle = pool().idle;
    while (!idle.empty()) {
        QPointer<QNetworkAccessManager> manager = idle.back();
        idle.pop_back();
        if (manager)
            return manager;
    }
    return newManager();
}

// Where managers whose connections must go are deleted: deleting a manager (or dropping its
// connections) stops its network thread and waits for it, which no thread that serves a window
// may do. Stopped at the application's exit.
QThread* reaper() {
    static QThread* thread = [] {
        auto* reaping = new QThread;
        reaping->setObjectName(QStringLiteral("lumaret manager reaper"));
        reaping->start();
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, reaping, [reaping] {
                reaping->quit();
                reaping->wait();
            });
        return reaping;
    }();
    return thread;
}

// Hands a manager to the reaper once its last reply is gone (the replies are its children, and
// would otherwise move with it).
void retire(QPointer<QNetworkAccessManager> manager) {
    QTimer::singleShot(0, manager, [manager] {
        if (!manager)
            return;
        if (!manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            retire(manager);
            return;
        }
        manager->setParent(nullptr);
        manager->moveToThread(reaper());
        manager->deleteLater();
    });
}

// The grant comes on the next turn of the event loop, so the request that gave its turn back
// finishes before the next one starts.
void grant(detail::ConnectionTurn* turn) {
    turn->isGranted = true;
    QTimer::singleShot(0, turn, [turn] { emit turn->granted(); });
}

// Kept out of the coroutine: GCC 12 destroys lambda captures made inside a coroutine frame twice.
void watchCancel(detail::ConnectionTurn* turn, const std::optional<CancelToken>& cancel) {
    if (!cancel)
        return;
    QObject::connect(cancel->state(), &detail::CancelState::cancelRequested, turn, [turn] {
        if (turn->isGranted || turn->cancelled)
            return;
        turn->cancelled = true;
        emit turn->granted();
    });
}

// A turn that has waited too long gives up its place instead of waiting on for requests that may
// never end.
void limitWait(detail::ConnectionTurn* turn, std::chrono::milliseconds limit) {
    QTimer::singleShot(limit, turn, [turn] {
        if (turn->isGranted || turn->cancelled)
            return;
        turn->cancelled = true;
        turn->timedOut = true;
        emit turn->granted();
    });
}

void forget(const QString& origin, detail::ConnectionTurn* turn) {
    auto it = pool().origins.find(origin);
    if (it == pool().origins.end())
        return;
    std::erase(it->waiting, QPointer<detail::ConnectionTurn>(turn));
    if (it->running == 0 && it->waiting.empty())
        pool().origins.erase(it);
}

} // namespace

ConnectionPool::Lease::Lease(QString origin, QNetworkAccessManager* manager)
    : _origin(std::move(origin)), _manager(manager), _held(true) {}

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : _origin(std::move(other._origin)), _manager(std::move(other._manager)), _held(other._held),
      _closedByServer(other._closedByServer) {
    other._held = false;
}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        _origin = std::move(other._origin);
        _manager = std::move(other._manager);
        _held = other._held;
        _closedByServer = other._closedByServer;
        other._held = false;
    }
    return *this;
}

ConnectionPool::Lease::~Lease() {
    release();
}

void ConnectionPool::Lease::release() {
    if (!_held)
        return;
    _held = false;
    giveBack(_origin, _manager, !_closedByServer);
}

QString ConnectionPool::originOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

QCoro::Task<std::optional<ConnectionPool::Lease>>
ConnectionPool::acquire(QUrl url, std::optional<CancelToken> cancel, std::chrono::milliseconds limit) {
    const QString origin = originOf(url);
    OriginState& state = pool().origins[origin];
    if (state.running < kPerOriginLimit && state.waiting.empty()) {
        ++state.running;
        co_return Lease(origin, takeIdleManager());
    }
    if (cancel && cancel->isCancelled())
        co_return std::nullopt;
    auto turn = std::make_unique<detail::ConnectionTurn>();
    state.waiting.push_back(turn.get());
    watchCancel(turn.get(), cancel);
    limitWait(turn.get(), limit);
    auto signal = qCoro(turn.get(), &detail::ConnectionTurn::granted);
    co_await std::move(signal);
    if (!turn->isGranted) {
        forget(origin, turn.get());
        co_return std::nullopt;
    }
    co_return Lease(origin, takeIdleManager());
}

int ConnectionPool::running(const QUrl& url) {
    const auto it = pool().origins.constFind(originOf(url));
    return it == pool().origins.constEnd() ? 0 : it->running;
}

void ConnectionPool::giveBack(const QString& origin, QNetworkAccessManager* manager, bool dropConnections) {
    if (manager) {
        // A connection the server did not close is dropped with its manager, away from this
        // thread; the next request has a manager without it.
        if (dropConnections)
            retire(manager);
        else
            pool().idle.push_back(manager);
    }
    auto it = pool().origins.find(origin);
    if (it == pool().origins.end())
        return;
    --it->running;
    while (!it->waiting.empty()) {
        QPointer<detail::ConnectionTurn> next = it->waiting.front();
        it->waiting.pop_front();
        if (next && !next->cancelled) {
            ++it->running;
            grant(next);
            break;
        }
    }
    if (it->running == 0 && it->waiting.empty())
        pool().origins.erase(it);
}

} // namespace lumaret
