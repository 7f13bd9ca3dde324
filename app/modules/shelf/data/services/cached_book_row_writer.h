#pragma once

#include "modules/shelf/data/providers/cached_book_database.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace lumaret {

// Writes lists of cached-book rows (the offline shelf of an account) for the user they belong to,
// not for the screen that asked: it is registered for the whole run, so the profile page can be
// left while the rows of a large account go in, and the rest of them still get written. Each turn
// of the event loop writes one transaction of CachedBookDatabase::kRowsPerTransaction rows at
// most, so a long list neither freezes the window nor commits row by row. Signing out drops what
// is left, so no row of one account is written once the next may be signed in. UI thread only.
class CachedBookRowWriter : public QObject {
    Q_OBJECT
public:
    CachedBookRowWriter();
    ~CachedBookRowWriter() override;

    // The registered writer; when none is, one is registered for the rest of the run.
    static CachedBookRowWriter& instance();

    // Makes the rows of the list's entries [from, to), each holding "id" (an entry may give none).
    // Called on the turn that writes them, so a long list is not built in one turn either; it
    // must not reach anything that can go away meanwhile (the page that asked, say).
    using RowMaker = std::function<QList<CachedBookRow>(qsizetype from, qsizetype to)>;

    // Queues the rows of a list of `count` entries for `userId`, which every row gets as its user
    // id, and returns once they are written, or once they will not be: a newer list of the same
    // user takes the place of what is left of this one, sign-out drops it, and a failing
    // transaction (rolled back) ends it. Rows without a user id are never written: an empty
    // `userId` queues nothing, and neither does a call made while signed out. A row already there keeps the
    // columns named in `keepWhenPresent` (see CachedBookDatabase::upsertBooksColumns).
    QCoro::Task<> write(QString userId, qsizetype count, RowMaker makeRows,
                        QSet<QString> keepWhenPresent = {});
    // The same for rows made already.
    QCoro::Task<> write(QString userId, QList<CachedBookRow> rows, QSet<QString> keepWhenPresent = {});

    // Entries queued whose rows are not yet written.
    qsizetype pendingRows() const;

signals:
    // One transaction of `rows` rows went in.
    void batchWritten(int rows);

private:
    // The end of one job, which its write() alone awaits: a job ends once, and its waiter is
    // resumed once, from the event loop, however many jobs end in the same turn.
    struct Completion {
        bool ended = false;
        std::coroutine_handle<> waiter;
    };
    struct CompletionAwaiter {
        std::shared_ptr<Completion> completion;
        bool await_ready() const noexcept { return completion->ended; }
        void await_suspend(std::coroutine_handle<> handle) const { completion->waiter = handle; }
        void await_resume() const noexcept {}
    };
    static void complete(const std::shared_ptr<Completion>& completion);

    struct Job {
        quint64 id = 0;
        QString userId;
        qsizetype count = 0;
        RowMaker makeRows;
        qsizetype next = 0;
        QSet<QString> keep;
        std::shared_ptr<Completion> done;
    };

    QCoro::Task<> run();
    bool isQueued(quint64 job) const;
    void watchSession();
    void dropAll();

    std::deque<Job> _jobs;
    quint64 _nextJob = 1;
    bool _running = false;
    // The session whose end drops the rows (compared only, never reached through).
    const void* _watchedSession = nullptr;
};

} // namespace lumaret
