/*
 * Runs one whole-book batch as a QObject that deletes itself. start creates it under the download
 * service and launches run on a later turn of the event loop. run walks its own copy of the
 * records, giving each one to downloadOne and pausing after every book that was attempted.
 * downloadOne loads the manifest, writes the book's row, downloads and extracts the archive, then
 * marks the row complete, reporting each step through bookStateChanged. After every await the code
 * checks going(), so a deleted batch, or one ended by sign-out, writes and reports nothing more.
 */
#include "modules/shelf/presentation/controllers/batch_download.h"

#include "core/auth_manager/auth_manager.h"
#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/book_download_service.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace lumaret {

namespace {

// Builds a bottom snack bar with white text over the given background and shows it through the
// current NavigationService.
void snack(const QString& title, const QString& message, const QColor& background,
           std::chrono::milliseconds duration) {
    SnackbarOptions options;
    options.title = title;
    options.message = message;
    options.position = SnackPosition::Bottom;
    options.background = background;
    options.foreground = Qt::white;
    options.duration = duration;
    NavigationService::current().showSnackbar(options);
}

// Takes the colour by value, so the shared constants keep their full opacity; kGreen, for example,
// comes back 80% opaque.
QColor translucent(QColor colour) {
    colour.setAlphaF(0.8f);
    return colour;
}

const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kBlue(0x21, 0x96, 0xF3);

} // namespace

// Green, for three seconds.
void BatchDownload::showAllDownloaded() {
    snack(QStringLiteral("ดาวน์โหลดเรียบร้อย"), QStringLiteral("หนังสือทุกเล่มบนชั้นวางถูกดาวน์โหลดครบถ้วนแล้ว ✅"),
          translucent(kGreen), std::chrono::milliseconds(3000));
}

// The count goes into the middle of the message; blue, for four seconds.
void BatchDownload::showStarted(int count) {
    snack(QStringLiteral("เริ่มการดาวน์โหลดชุด"),
          QStringLiteral("กำลังดาวน์โหลดหนังสือจำนวน ") + QString::number(count) +
              QStringLiteral(" เล่มทีละเล่มในพื้นหลัง..."),
          translucent(kBlue), std::chrono::milliseconds(4000));
}

void BatchDownload::showFinished() {
    snack(QStringLiteral("เสร็จสิ้นการดาวน์โหลดชุด 🎉"),
          QStringLiteral("ระบบได้ดำเนินการตรวจสอบและดาวน์โหลดหนังสือชุดนี้เสร็จเรียบร้อยแล้ว"), translucent(kGreen),
          std::chrono::milliseconds(4000));
}

// The service is the Qt parent, so a batch still alive when the service is destroyed goes with it.
// Only a false login state ends the batch; with no AuthManager registered, signing out does not
// end it.
BatchDownload::BatchDownload(BookDownloadService& downloads, QList<QJsonObject> records, QString deviceId,
                             QString userId)
    : QObject(&downloads), _downloads(downloads), _records(std::move(records)),
      _deviceId(std::move(deviceId)), _userId(std::move(userId)) {
    if (AuthManager* auth = Registry::instance().tryFind<AuthManager>()) {
        auth->isLoggedState.subscribe(this, [this](bool signedIn) {
            if (!signedIn)
                end();
        });
    }
}

// The loop begins only on a later turn, so the caller can connect to the returned batch's signals
// before any of them is emitted. The guard skips the run if the batch was deleted before that
// turn.
BatchDownload* BatchDownload::start(BookDownloadService& downloads, QList<QJsonObject> records,
                                    QString deviceId, QString userId) {
    auto* batch = new BatchDownload(downloads, std::move(records), std::move(deviceId), std::move(userId));
    QPointer<BatchDownload> guard(batch);
    QTimer::singleShot(0, batch, [guard] {
        if (guard)
            fireAndForget(guard->run(), QStringLiteral("BatchDownload"));
    });
    return batch;
}

// Runs once; setting _ended makes every later going() check fail. finished is emitted either here
// or at the end of run, never by both, because run returns at its next check once _ended is set.
void BatchDownload::end() {
    if (_ended)
        return;
    _ended = true;
    qDebug().noquote() << "[ShelfController] whole-book batch ended at sign-out";
    emit finished();
    deleteLater();
}

// Works on a copy of the records because the batch may be deleted during any await. Example:
// records [no code, B, C] → the first is skipped with no pause, then B, a 1500 ms pause, C and
// another pause, and finally the finished snack bar.
QCoro::Task<> BatchDownload::run() {
    QPointer<BatchDownload> self(this);
    // Its own copy: the batch may be deleted while the loop waits.
    const QList<QJsonObject> records = _records;
    for (const QJsonObject& record : records) {
        // A check follows every await: sign-out or deletion during the manifest, the download or
        // the pause ends the loop without the finished snack bar.
        if (!going(self))
            co_return;
        auto one = downloadOne(record);
        const bool attempted = co_await std::move(one);
        if (!going(self))
            co_return;
        // A book that was not attempted gets no pause, so books without a code or pages go by at
        // once.
        if (!attempted)
            continue;
        auto pause = Clock::current().sleep(kPauseBetweenBooks);
        co_await std::move(pause);
        if (!going(self))
            co_return;
    }
    // Shown whenever the loop reaches its end, even if every book failed.
    showFinished();
    emit finished();
    deleteLater();
}

// Returns false (skipped, with no row and no state signal) for an empty code, a missing manifest,
// a manifest with zero pages, or a batch that ended while the manifest loaded. Returns true once
// the row step is reached, whether the book then succeeds or fails.
QCoro::Task<bool> BatchDownload::downloadOne(QJsonObject record) {
    QPointer<BatchDownload> self(this);
    const BookRecord book(record);
    const QString code = book.code();
    if (code.isEmpty())
        co_return false;
    // With no title the code stands in as the row's title.
    const QString title = book.title().isEmpty() ? code : book.title();

    auto manifestLoad = _downloads.manifestService().loadAndParseManifest(code);
    const auto manifest = co_await std::move(manifestLoad);
    if (!going(self))
        co_return false;
    if (!manifest || manifest->totalPages == 0)
        co_return false;

    if (_userId.isEmpty()) {
        // A row without its owner would be no account's, or every account's: the book is neither
        // recorded nor downloaded for nobody.
        qDebug().noquote() << "[ShelfController] batch book" << code << "skipped: the stored user has no id";
        emit bookStateChanged(code, DownloadStatus::failed, 0.0);
        co_return true;
    }
    // Database and download exceptions end this book only. They are logged and reported as failed
    // when the batch is still going, and the loop then moves on to the next book.
    try {
        const QString userId = _userId;
        // Only the columns the batch knows are written; the shelf flag, the product id and the
        // cover address of an existing row stay as they are.
        CachedBookDatabase& database = registered<CachedBookDatabase>();
        // The row is written before the download with is_fully_downloaded 0 and sizeMB 0, so a
        // download that stops midway leaves a row that is not marked complete. last_accessed is
        // the clock's current time in milliseconds.
        auto record = database.upsertBookColumns({{QStringLiteral("id"), code},
                                                  {QStringLiteral("title"), title},
                                                  {QStringLiteral("sizeMB"), 0.0},
                                                  {QStringLiteral("last_accessed"), Clock::current().nowMs()},
                                                  {QStringLiteral("is_fully_downloaded"), 0},
                                                  {QStringLiteral("device_id"), _deviceId},
                                                  {QStringLiteral("user_id"), userId}});
        co_await std::move(record);
        if (!going(self))
            co_return true;
        // 0.01 rather than 0, so the book shows as under way from the start.
        emit bookStateChanged(code, DownloadStatus::downloading, 0.01);

        // Captures the QPointer rather than this, so progress that arrives after the batch is
        // deleted or ended is dropped. Clamping keeps the bar within 0.01–0.99: p=0 shows 0.01 and
        // p=1.0 shows 0.99, leaving 1.0 for completion once the row is marked.
        const auto onProgress = [self, code](double p) {
            if (going(self))
                emit self->bookStateChanged(code, DownloadStatus::downloading, std::clamp(p, 0.01, 0.99));
        };
        auto archive = _downloads.downloadAndExtractBookZip(code, _deviceId, onProgress, userId);
        const bool done = co_await std::move(archive);
        if (!going(self))
            co_return true;
        if (done) {
            // The row is marked complete together with the manifest's page count.
            auto mark = database.markAsFullyDownloaded(code, manifest->totalPages);
            co_await std::move(mark);
            if (!going(self))
                co_return true;
            emit bookStateChanged(code, DownloadStatus::completed, 1.0);
            // Emitted only after the completed state and after the database mark succeeded.
            emit bookCompleted(code);
        } else {
            emit bookStateChanged(code, DownloadStatus::failed, 0.0);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[ShelfController] batch book" << code << "failed:" << e.what();
        if (going(self))
            emit bookStateChanged(code, DownloadStatus::failed, 0.0);
    }
    co_return true;
}

} // namespace lumaret
