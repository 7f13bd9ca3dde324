#pragma once

#include "modules/shelf/data/providers/cached_book_database.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>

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

    // Queues `rows` (each holding "id") for `userId`, which every row gets as its user id, and
    // returns once they are written, or once they will not be: a newer list of the same user takes
    // the place of what is left of this one, sign-out drops it, and a failing transaction (rolled
    // back) ends it. Rows without a user id are never written: an empty `userId` queues nothing.
    // A row already there keeps the columns named in `keepWhenPresent` (see
    // CachedBookDatabase::upsertBooksColumns).
    QCoro::Task<> write(QString userId, QList<CachedBookRow> rows, QSet<QString> keepWhenPresent = {});

    // Rows queued and not yet written.
    qsizetype pendingRows() const;

signals:
    // One transaction of `rows` rows went in.
    void batchWritten(int rows);
    void jobEnded(quint64 job);

private:
    struct Job {
        quint64 id = 0;
        QString userId;
        QList<CachedBookRow> rows;
        qsizetype next = 0;
        QSet<QString> keep;
    };

    QCoro::Task<> run();
    bool isQueued(quint64 job) const;
    void watchSession();
    void dropAll();

    std::deque<Job> _jobs;
    quint64 _nextJob = 1;
    bool _running = false;
    bool _watchingSession = false;
};

} // namespace lumaret
