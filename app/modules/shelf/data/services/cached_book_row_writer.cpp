/*
 * Writes each account's cached-book rows in batches, one per event-loop turn, and lets the caller
 * await the end of its list. write() turns a list into a Job and drops any older job of the same
 * user. It then starts the single run() coroutine if none is running. run() takes rows from the
 * front job, adds the user id, upserts them, advances the job and completes it when its list ends
 * or a batch fails. Sign-out (watched through AuthManager) and the destructor end every queued
 * job, and complete() resumes each waiter once, through the event loop.
 */
#include "modules/shelf/data/services/cached_book_row_writer.h"

#include "core/auth_manager/auth_manager.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/next_turn.h"
#include "platform/registry/registry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace lumaret {

CachedBookRowWriter::CachedBookRowWriter() = default;

CachedBookRowWriter::~CachedBookRowWriter() {
    // No caller waits for ever on rows that will not be written now.
    for (const Job& job : _jobs)
        complete(job.done);
}

// The ended flag makes a second call do nothing. Clearing the waiter means it is resumed at most
// once. With no waiter yet, a later co_await sees ended in await_ready and does not suspend.
void CachedBookRowWriter::complete(const std::shared_ptr<Completion>& completion) {
    if (completion->ended)
        return;
    completion->ended = true;
    const std::coroutine_handle<> waiter = std::exchange(completion->waiter, {});
    if (!waiter)
        return;
    // Posted: the waiter's code runs after the writer is done with its queue.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    else
        waiter.resume();
}

CachedBookRowWriter& CachedBookRowWriter::instance() {
    Registry& registry = Registry::instance();
    if (CachedBookRowWriter* writer = registry.tryFind<CachedBookRowWriter>())
        return *writer;
    return *registry.put(std::make_unique<CachedBookRowWriter>(), true);
}

// For example, a job of 1200 entries whose next is 500 adds 700.
qsizetype CachedBookRowWriter::pendingRows() const {
    qsizetype pending = 0;
    for (const Job& job : _jobs)
        pending += job.count - job.next;
    return pending;
}

bool CachedBookRowWriter::isQueued(quint64 job) const {
    return std::any_of(_jobs.begin(), _jobs.end(), [job](const Job& j) { return j.id == job; });
}

// Subscribes once per AuthManager object; a different object is subscribed again because only the
// pointer is compared.
void CachedBookRowWriter::watchSession() {
    AuthManager* auth = Registry::instance().tryFind<AuthManager>();
    if (!auth || auth == _watchedSession)
        return;
    _watchedSession = auth;
    auth->isLoggedState.subscribe(this, [this](bool signedIn) {
        if (!signedIn)
            dropAll();
    });
}

void CachedBookRowWriter::dropAll() {
    if (_jobs.empty())
        return;
    // Counted before the swap, since pendingRows() reads _jobs.
    qDebug().noquote() << "[CachedBookRowWriter]" << pendingRows() << "rows dropped at sign-out";
    std::deque<Job> dropped;
    // The queue is emptied before any completion, so run() finds no job to go on with.
    dropped.swap(_jobs);
    for (const Job& job : dropped)
        complete(job.done);
}

QCoro::Task<> CachedBookRowWriter::write(QString userId, QList<CachedBookRow> rows,
                                         QSet<QString> keepWhenPresent) {
    const qsizetype count = rows.size();
    // The lambda owns the list, and each call slices it: from 500 to 800 gives rows 500 to 799.
    RowMaker made = [rows = std::move(rows)](qsizetype from, qsizetype to) {
        return rows.mid(from, to - from);
    };
    QCoro::Task<> queued = write(std::move(userId), count, std::move(made), std::move(keepWhenPresent));
    co_await std::move(queued);
}

QCoro::Task<> CachedBookRowWriter::write(QString userId, qsizetype count, RowMaker makeRows,
                                         QSet<QString> keepWhenPresent) {
    if (userId.isEmpty()) {
        qDebug().noquote() << "[CachedBookRowWriter] rows without a user id are not written";
        co_return;
    }
    if (count <= 0 || !makeRows)
        co_return;
    // Rows that reach here once their session has ended (an answer that came after sign-out)
    // are no one's to write.
    if (const AuthManager* auth = Registry::instance().tryFind<AuthManager>(); auth && !auth->isLogged()) {
        qDebug().noquote() << "[CachedBookRowWriter] signed out: rows not written";
        co_return;
    }
    watchSession();
    // The newer list of the account stands for the rest of an older one.
    std::deque<Job> superseded;
    // Only this user's jobs are removed; other users keep their place in the queue.
    for (auto it = _jobs.begin(); it != _jobs.end();) {
        if (it->userId == userId) {
            superseded.push_back(std::move(*it));
            it = _jobs.erase(it);
        } else {
            ++it;
        }
    }
    const quint64 id = _nextJob++;
    auto done = std::make_shared<Completion>();
    _jobs.push_back(
        Job{id, std::move(userId), count, std::move(makeRows), 0, std::move(keepWhenPresent), done});
    // Older waiters are completed only after the new job is queued.
    for (const Job& job : superseded)
        complete(job.done);
    // Keeps a single run() coroutine; it clears the flag when the queue empties.
    if (!_running) {
        _running = true;
        fireAndForget(run(), QStringLiteral("cached-book rows"));
    }
    // Nothing of the writer is touched once this job has ended: the writer may be gone by then.
    const CompletionAwaiter ended{std::move(done)};
    co_await ended;
}

QCoro::Task<> CachedBookRowWriter::run() {
    QPointer<CachedBookRowWriter> self(this);
    while (self && !_jobs.empty()) {
        // The window's own events come between two transactions.
        co_await NextTurn{};
        if (!self)
            co_return;
        if (_jobs.empty())
            break;
        Job& job = _jobs.front();
        // Caps the batch at the list's end, so the last batch may be shorter than a full
        // transaction.
        const qsizetype end = std::min(job.count, job.next + CachedBookDatabase::kRowsPerTransaction);
        const quint64 id = job.id;
        // Copied, because `job` may refer to an erased element once the write has been awaited.
        const QSet<QString> keep = job.keep;
        bool ended = false;
        try {
            QList<CachedBookRow> batch = job.makeRows(job.next, end);
            for (CachedBookRow& row : batch)
                row.insert(QStringLiteral("user_id"), job.userId);
            CachedBookDatabase* database = Registry::instance().tryFind<CachedBookDatabase>();
            if (!database)
                throw std::runtime_error("no cached-books database");
            if (!batch.isEmpty()) {
                auto written = database->upsertBooksColumns(batch, keep);
                co_await std::move(written);
                if (!self)
                    co_return;
                // A job of the same user or a sign-out may remove it during the await. The batch
                // then counts for nothing, and the loop takes whatever is at the front now.
                if (!isQueued(id))
                    continue; // dropped or replaced while it was written
            }
            // Fetched again rather than through `job`: jobs of other users only go to the back, so
            // the still-queued job is at the front.
            Job& current = _jobs.front();
            current.next = end;
            ended = current.next >= current.count;
            if (!batch.isEmpty())
                emit batchWritten(static_cast<int>(batch.size()));
        } catch (const std::exception& error) {
            qDebug().noquote() << "[CachedBookRowWriter] rows not written:" << error.what();
            ended = true;
        }
        // Looked up by id, because the failing path may end a job that is no longer at the front
        // or no longer queued.
        if (ended && isQueued(id)) {
            const auto finished =
                std::find_if(_jobs.begin(), _jobs.end(), [id](const Job& j) { return j.id == id; });
            const std::shared_ptr<Completion> done = finished->done;
            _jobs.erase(finished);
            complete(done);
        }
    }
    // When the writer is gone, its members must not be touched.
    if (self)
        _running = false;
}

} // namespace lumaret
