#pragma once

#include "modules/shelf/data/models/download_status.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace lumaret {

class BookDownloadService;

// One whole-book batch of the shelf: the books' archives one at a time in batch order, with a
// pause between books and a snack bar at the end. It belongs to the download service (its Qt
// parent), not to the shelf controller, so it runs to its end when the shelf goes away; the
// controller hears its progress through the signals while it lives. The user and device it was
// confirmed for are fixed at the start, and signing out ends it: the next account never gets rows
// of this one's books. Deletes itself when done.
class BatchDownload : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPauseBetweenBooks{1500};

    // Starts the batch on the next turn of the event loop; `downloads` is its parent. `userId`
    // goes into every row the batch writes; with an empty one no row is written and every book
    // of the batch fails without a download.
    static BatchDownload* start(BookDownloadService& downloads, QList<QJsonObject> records, QString deviceId,
                                QString userId);

    // The snack bars of the batch (shared with the controller's confirmation).
    static void showAllDownloaded();
    static void showStarted(int count);
    static void showFinished();

signals:
    void bookStateChanged(const QString& code, DownloadStatus status, double progress);
    void bookCompleted(const QString& code);
    void finished();

private:
    BatchDownload(BookDownloadService& downloads, QList<QJsonObject> records, QString deviceId,
                  QString userId);
    QCoro::Task<> run();
    // Whether the book was attempted (a book without manifest or pages is skipped at once).
    QCoro::Task<bool> downloadOne(QJsonObject record);
    // Signed out: nothing more is written or reported; the archive under way is left to finish.
    void end();
    static bool going(const QPointer<BatchDownload>& batch) { return batch && !batch->_ended; }

    BookDownloadService& _downloads;
    QList<QJsonObject> _records;
    QString _deviceId;
    QString _userId;
    bool _ended = false;
};

} // namespace lumaret
