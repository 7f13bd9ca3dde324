/*
 * Drives the shelf's cover download queue against a sample service inside a test app, then checks
 * the download state board and the failure dialog on their own. A test either builds a
 * ShelfController directly, with books, device id and cache path already set, or lets the app run
 * the shelf fetch. It then triggers cover downloads and spins the event loop until the statuses
 * settle. Misbehaviours set on the service delay, fail or replace responses. This exposes the
 * queue's order, the two-at-a-time limit, the wait for a device id and the single joined error
 * dialog.
 */
#include "modules/shelf/presentation/controllers/cover_error_report.h"
#include "modules/shelf/presentation/controllers/cover_queue.h"
#include "modules/shelf/presentation/controllers/download_state_board.h"

#include "tests/app/modules/shelf/presentation/controllers/shelf_test_app.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Five codes: two can run at once, so three must queue.
const QStringList kFive = {"EB1001", "EB1002", "EB1003", "EB1004", "EB1005"};

// The first and last rows of `area` in `image` that hold text: a pixel clearly darker than the
// white card behind it. {-1, -1} when none does.
std::pair<int, int> inkRows(const QImage& image, const QRect& area) {
    int first = -1;
    int last = -1;
    // Clipping to the image keeps pixel() in bounds when the area reaches past the grab.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 200) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

class CoverQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.service.isRunning()) << env.service.errorString().toStdString();
        // Auto-advance lets the app's clock timers fire without the test moving them; the
        // device-id test turns it off.
        env.clock.setAutoAdvance(true);
    }

    // Gives the items ids 1, 2, 3 and so on, in the order given. The device id and cache path are
    // set too, so covers can start without a shelf fetch.
    ShelfController& shelfWith(const QStringList& codes) {
        ShelfController& shelf = env.makeController();
        QList<ShelfItem> items;
        int id = 1;
        for (const QString& code : codes)
            items << ShelfItem(test::shelfEntry(code, "Book " + code, id++));
        shelf.myBooks.set(items);
        shelf.deviceId.set(QStringLiteral("dev-1"));
        shelf.cachePath.set(BookCacheLocation::directory());
        return shelf;
    }
    // Delays each GET on /files that asks for the cover file by ms milliseconds. That is long
    // enough to see which covers run and which wait.
    void slowCovers(int ms) {
        ASSERT_TRUE(
            env.service.setMisbehaviour({QStringLiteral("/files"), QStringLiteral("delay"), ms, 0, 0,
                                         QStringLiteral("GET"), QStringLiteral("pBookPage=tconfig.fcover")}));
    }
    // A code with no status counts as failed, so a book that was never touched fails the check
    // instead of passing it.
    bool allCompleted(const ShelfController& shelf, const QStringList& codes) const {
        for (const QString& code : codes)
            if (shelf.downloadStatus.value().value(code, DownloadStatus::failed) != DownloadStatus::completed)
                return false;
        return true;
    }

    test::ShelfTestApp env;
};

TEST_F(CoverQueueTest, twoCoversRunAtOnceAndATappedBookIsServedNext) {
    slowCovers(300);
    ShelfController& shelf = shelfWith(kFive);
    // The order in which the client starts the transfers (the service may log two parallel
    // requests in either order).
    QStringList started;
    // Records each book the first time it shows downloading, giving the start order as the client
    // sees it.
    shelf.downloadStatus.subscribe(&env.app.root, [&](const QHash<QString, DownloadStatus>& status) {
        for (auto it = status.cbegin(); it != status.cend(); ++it)
            if (it.value() == DownloadStatus::downloading && !started.contains(it.key()))
                started << it.key();
    });
    test::await(shelf._triggerCoverDownloads());
    // Right after the trigger, the first two codes run, each holding a cancel token, and the other
    // three wait in shelf order as pending.
    EXPECT_EQ(shelf.activeCoverDownloads(), (QSet<QString>{"EB1001", "EB1002"}));
    EXPECT_EQ(shelf.coverQueue(), (QStringList{"EB1003", "EB1004", "EB1005"}));
    EXPECT_EQ(shelf.coverCancelTokens().size(), 2);
    EXPECT_EQ(shelf.downloadStatus.value().value("EB1004"), DownloadStatus::pending);
    EXPECT_EQ(shelf.downloadStatus.value().value("EB1001"), DownloadStatus::downloading);

    // Promoting EB1005 moves it ahead of EB1003 and EB1004 and adds it to priorityBooks.
    shelf.promoteToPriority(QStringLiteral("EB1005"));
    EXPECT_EQ(shelf.coverQueue(), (QStringList{"EB1005", "EB1003", "EB1004"}));
    EXPECT_TRUE(shelf.priorityBooks.value().contains("EB1005"));

    // A cover shows completed at its last progress, a moment before its transfer ends.
    ASSERT_TRUE(test::spinUntil(
        [&] { return allCompleted(shelf, kFive) && shelf.activeCoverDownloads().isEmpty(); }, 10000));
    EXPECT_EQ(env.requestedCovers().size(), 5);
    // The first two start together, so only their order is normalised; the rest must follow the
    // promoted order.
    std::sort(started.begin(), started.begin() + 2);
    EXPECT_EQ(started, (QStringList{"EB1001", "EB1002", "EB1005", "EB1003", "EB1004"}));
    // The priority mark is cleared once the promoted cover has been served.
    EXPECT_TRUE(shelf.priorityBooks.value().isEmpty());
    EXPECT_TRUE(shelf.activeCoverDownloads().isEmpty());
    EXPECT_TRUE(shelf.coverCancelTokens().isEmpty());
    for (const QString& code : kFive)
        EXPECT_EQ(shelf.downloadProgress.value().value(code), 1.0) << code.toStdString();
}

TEST_F(CoverQueueTest, tappingACompletedOrRunningCoverChangesNothing) {
    slowCovers(300);
    ShelfController& shelf = shelfWith({"EB1001", "EB1002", "EB1003"});
    // A cover file written before the trigger makes EB1003 completed at progress 1.0 with no
    // request.
    QDir().mkpath(BookCacheLocation::directory() + "/EB1003");
    QFile cover(BookCacheLocation::directory() + "/EB1003/tconfig.fcover");
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write("jpeg");
    cover.close();
    test::await(shelf._triggerCoverDownloads());
    EXPECT_EQ(shelf.downloadStatus.value().value("EB1003"), DownloadStatus::completed);
    EXPECT_EQ(shelf.downloadProgress.value().value("EB1003"), 1.0);
    // With EB1003 cached, the two other books fill both slots, so the queue is empty. Promoting a
    // completed or a running book leaves the queue and priorityBooks untouched.
    for (const QString& code : {QStringLiteral("EB1003"), QStringLiteral("EB1001")}) {
        shelf.promoteToPriority(code);
        EXPECT_TRUE(shelf.coverQueue().isEmpty()) << code.toStdString();
        EXPECT_TRUE(shelf.priorityBooks.value().isEmpty()) << code.toStdString();
    }
    ASSERT_TRUE(test::spinUntil([&] { return allCompleted(shelf, {"EB1001", "EB1002"}); }, 10000));
    EXPECT_FALSE(env.requestedCovers().contains("EB1003"));
}

TEST_F(CoverQueueTest, withoutNetworkNoCoverIsQueued) {
    // Offline, the trigger records no status at all, not even pending.
    env.connectivity.online = false;
    ShelfController& shelf = shelfWith(kFive);
    test::await(shelf._triggerCoverDownloads());
    EXPECT_TRUE(shelf.coverQueue().isEmpty());
    EXPECT_TRUE(shelf.activeCoverDownloads().isEmpty());
    EXPECT_TRUE(shelf.downloadStatus.value().isEmpty());
}

// Regression: covers asked for before the device id was known were skipped for the whole run.
TEST_F(CoverQueueTest, coversWaitForTheDeviceIdInsteadOfBeingSkipped) {
    // With a manual clock, the device-id source, which answers after 5 seconds, stays unresolved
    // until the test advances the clock.
    env.clock.setAutoAdvance(false);
    DeviceUtil::setIdSources(std::make_unique<test::FixedDeviceId>(std::chrono::seconds(5)));
    test::SampleService::Account full{QStringLiteral("fullshelf@lumaret.test"),
                                      QStringLiteral("Lumaret-Full-2568")};
    env.session.storedToken = env.service.accessToken(full);
    const QJsonArray items{test::shelfEntry("EB1001", "First", 1001),
                           test::shelfEntry("EB1002", "Second", 1002)};
    // Replaces the shelf response so registerController's fetch loads exactly these two books.
    ASSERT_TRUE(env.service.setMisbehaviour(
        {QStringLiteral("/q58/v1/q58i075-my-shelf"), QStringLiteral("body"), 0, 0, 200, QStringLiteral("GET"),
         QString(), test::jsonBytes(QJsonObject{{"items", items}, {"total", 12}}),
         QStringLiteral("application/json")}));
    ShelfController& shelf = env.registerController();
    ASSERT_TRUE(test::spinUntil(
        [&] { return shelf.myBooks.value().size() == 2 && !shelf.isLoadingMyBooks.value(); }));
    // Spins the loop for a while so any cover start that would happen without a device id gets its
    // chance.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(shelf.deviceId.value().isEmpty());
    EXPECT_TRUE(shelf.coverQueue().isEmpty());
    EXPECT_TRUE(env.requestedCovers().isEmpty());
    // Advancing 5 seconds lets the device id arrive. The covers then start, and every file request
    // must carry it as pDevice.
    env.clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(test::spinUntil([&] { return allCompleted(shelf, {"EB1001", "EB1002"}); }, 10000));
    EXPECT_EQ(shelf.deviceId.value(), "dev-1");
    for (const test::SampleRequest& r : env.requests(QStringLiteral("/files/wDrowload.aspx")))
        EXPECT_EQ(r.query.value("pDevice").toString(), "dev-1");
}

TEST_F(CoverQueueTest, failedCoversOfTheBackgroundPassShowOneDialog) {
    test::SampleService::Account full{QStringLiteral("fullshelf@lumaret.test"),
                                      QStringLiteral("Lumaret-Full-2568")};
    env.session.storedToken = env.service.accessToken(full);
    // NOPE1 and NOPE2 get no cover from the service, and NOPE2 has an empty title.
    const QJsonArray items{test::shelfEntry("EB1001", "First", 1001),
                           test::shelfEntry("NOPE1", "Missing one", 1), test::shelfEntry("NOPE2", "", 2)};
    ASSERT_TRUE(env.service.setMisbehaviour(
        {QStringLiteral("/q58/v1/q58i075-my-shelf"), QStringLiteral("body"), 0, 1, 200, QStringLiteral("GET"),
         QString(), test::jsonBytes(QJsonObject{{"items", items}, {"total", 12}}),
         QStringLiteral("application/json")}));
    ShelfController& shelf = env.makeController();
    shelf.deviceId.set(QStringLiteral("dev-1"));
    test::await(shelf.fetchMyBooks());
    // One line per failed book. NOPE2's line carries a fixed text in place of its empty title.
    const QString both = QStringLiteral("หนังสือ Missing one โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้\n"
                                        "หนังสือ ไม่ทราบชื่อ โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้");
    // The second failure joins the dialog the first one opened.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QList<CustomDialogCard*> open = env.dialogs();
            return !open.isEmpty() && open.last()->messageLabel()->accessibleName() == both;
        },
        10000));
    // Extra spinning gives a stray second dialog time to appear before the count.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QList<CustomDialogCard*> dialogs = env.dialogs();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->titleLabel()->text(), QStringLiteral("การดาวน์โหลดปกผิดพลาด"));
    EXPECT_EQ(dialogs[0]->messageLabel()->accessibleName(), both);
    EXPECT_EQ(shelf.downloadStatus.value().value("NOPE1"), DownloadStatus::failed);
    // A failed cover's progress reads 0, while the good book still completes.
    EXPECT_EQ(shelf.downloadProgress.value().value("NOPE1"), 0.0);
    EXPECT_EQ(shelf.downloadStatus.value().value("EB1001"), DownloadStatus::completed);
}

// Regression: the failures were told only when the whole pass had ended, often minutes later and
// on another screen. The dialog now opens at the first failure and later ones join it.
TEST_F(CoverQueueTest, aFailedCoverIsReportedAtOnceAndLaterFailuresJoinTheOpenDialog) {
    test::SampleService::Account full{QStringLiteral("fullshelf@lumaret.test"),
                                      QStringLiteral("Lumaret-Full-2568")};
    env.session.storedToken = env.service.accessToken(full);
    const QJsonArray items{test::shelfEntry("NOPE1", "Missing one", 1),
                           test::shelfEntry("NOPE2", "Slow one", 2)};
    ASSERT_TRUE(env.service.setMisbehaviour(
        {QStringLiteral("/q58/v1/q58i075-my-shelf"), QStringLiteral("body"), 0, 1, 200, QStringLiteral("GET"),
         QString(), test::jsonBytes(QJsonObject{{"items", items}, {"total", 12}}),
         QStringLiteral("application/json")}));
    // Delays only NOPE2's file requests by 1500 ms so NOPE1's failure arrives first and the dialog
    // is seen with one line.
    ASSERT_TRUE(env.service.setMisbehaviour({QStringLiteral("/files"), QStringLiteral("delay"), 1500, 0, 0,
                                             QStringLiteral("GET"), QStringLiteral("pBook=NOPE2")}));
    const QString first = QStringLiteral("หนังสือ Missing one โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้");
    const QString second = QStringLiteral("หนังสือ Slow one โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้");
    ShelfController& shelf = env.makeController();
    shelf.deviceId.set(QStringLiteral("dev-1"));
    test::await(shelf.fetchMyBooks());
    ASSERT_TRUE(test::spinUntil([&] { return !env.dialogs().isEmpty(); }, 10000));
    EXPECT_NE(shelf.downloadStatus.value().value("NOPE2"), DownloadStatus::failed) << "the pass still runs";
    ASSERT_EQ(env.dialogs().size(), 1);
    EXPECT_EQ(env.dialogs()[0]->messageLabel()->accessibleName(), first);

    // The queue's own try of the slow cover fails first, silently; the pass's try follows.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QList<CustomDialogCard*> open = env.dialogs();
            // Waits until either a second dialog opens or the first one's text changes; the
            // asserts below tell which happened.
            return open.size() > 1 || open.value(0)->messageLabel()->accessibleName() != first;
        },
        10000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(env.dialogs().size(), 1) << "no second modal on top of the first";
    EXPECT_EQ(env.dialogs()[0]->messageLabel()->accessibleName(), first + "\n" + second);
}

// Regression: the dialog kept the size it opened with while failures joined it: with 2, 5 or 40
// books its text area stayed one book high and only the first book could be seen. The dialog now
// grows with its lines, and past the window's height its text scrolls.
TEST_F(CoverQueueTest, theCoverFailureDialogShowsEveryLineAndScrollsPastTheWindow) {
    // A 1280 by 720 window: 1, 2 and 5 lines fit in it, while 40 exceed its height.
    env.app.root.resize(1280, 720);
    env.app.root.show();
    for (const int failures : {1, 2, 5, 40}) {
        SCOPED_TRACE(failures);
        // A fresh report per round. Each add after the first joins the dialog the first one
        // opened.
        CoverErrorReport report;
        for (int i = 0; i < failures; ++i) {
            report.add(QStringLiteral("Book %1").arg(i + 1));
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(env.dialogs().size(), 1);
        CustomDialogCard* card = env.dialogs()[0];
        QLabel* text = card->messageLabel();
        const QRect cardRect(card->mapTo(&env.app.root, QPoint(0, 0)), card->size());
        EXPECT_TRUE(env.app.root.rect().contains(cardRect)) << "the card stays inside the window";

        // The whole text drawn on its own: where its last row of ink lies.
        const int needed = text->heightForWidth(text->width());
        // A detached copy with the same format, wrapping, alignment, font and palette renders the
        // whole text unclipped, giving where its last ink row lies.
        QLabel copy;
        copy.setTextFormat(text->textFormat());
        copy.setWordWrap(true);
        copy.setAlignment(text->alignment());
        copy.setFont(text->font());
        copy.setPalette(text->palette());
        copy.setText(text->text());
        copy.resize(text->width(), needed);
        QImage whole(copy.size(), QImage::Format_ARGB32);
        whole.fill(Qt::white);
        copy.render(&whole);
        const int wholeLastInk = inkRows(whole, whole.rect()).second;
        ASSERT_GT(wholeLastInk, 0);

        // The part of the text the dialog shows, as the window draws it.
        const QRect shown = text->visibleRegion().boundingRect();
        const QRect shownInWindow(text->mapTo(&env.app.root, shown.topLeft()), shown.size());
        const QImage drawn = env.app.root.grab().toImage();
        const auto [firstInk, lastInk] = inkRows(drawn, shownInWindow);
        ASSERT_GE(firstInk, 0);
        // Below 40 failures the text must fit. The shown part starts at the label's top, is at
        // least as tall as needed, and ends its ink within 2 pixels of the copy.
        if (failures < 40) {
            EXPECT_GE(shown.height(), needed) << "every line has its room";
            EXPECT_NEAR(lastInk - shownInWindow.top(), wholeLastInk, 2) << "the last line is drawn";
            EXPECT_EQ(shown.top(), 0);
        } else {
            EXPECT_LT(shown.height(), needed);
            QScrollArea* area = nullptr;
            // Walks up from the label toward the card, looking for the scroll area that holds it.
            for (QWidget* up = text->parentWidget(); up && up != card && !area; up = up->parentWidget())
                area = qobject_cast<QScrollArea*>(up);
            ASSERT_NE(area, nullptr) << "the text scrolls";
            // Scrolls to the end. The visible bottom must then be row needed - 1, and the last ink
            // must sit the same distance above it as in the copy.
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const QRect end = text->visibleRegion().boundingRect();
            EXPECT_EQ(end.bottom(), needed - 1) << "the end of the text can be reached";
            const QRect endInWindow(text->mapTo(&env.app.root, end.topLeft()), end.size());
            const int endInk = inkRows(env.app.root.grab().toImage(), endInWindow).second;
            EXPECT_NEAR(endInWindow.bottom() - endInk, needed - 1 - wholeLastInk, 2)
                << "the last line is drawn at the bottom of the text area";
        }
        // Confirming closes the card, and flushing deferred deletes removes it before the next
        // round expects exactly one dialog.
        card->confirmButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(test::spinUntil([&] { return env.dialogs().isEmpty(); }));
    }
}

// Regression: a finishing cover marked a book whose archive was still downloading as complete.
TEST(DownloadStateBoardTest, archiveStateWinsOverTheCoverAndACoverIsNoArchiveTransfer) {
    Rx<QHash<QString, double>> progress;
    Rx<QHash<QString, DownloadStatus>> status;
    // The board writes a cover's and an archive's state for each book into the two shared maps.
    DownloadStateBoard board(progress, status);
    board.setCoverStatus("B", DownloadStatus::downloading);
    board.setCoverProgress("B", 0.4);
    EXPECT_EQ(progress.value().value("B"), 0.4);
    // A cover transfer alone does not make the book count as transferring.
    EXPECT_FALSE(board.isBookTransferring("B"));

    // Once the archive is downloading at 0.3, the cover's 1.0 and completed no longer reach the
    // shared maps, though coverStatus keeps the cover's own state.
    board.setBookState("B", DownloadStatus::downloading, 0.3);
    board.setCoverProgress("B", 1.0);
    board.setCoverStatus("B", DownloadStatus::completed);
    EXPECT_EQ(status.value().value("B"), DownloadStatus::downloading);
    EXPECT_EQ(progress.value().value("B"), 0.3);
    EXPECT_TRUE(board.isBookTransferring("B"));
    EXPECT_EQ(board.coverStatus("B"), DownloadStatus::completed);

    // Completing the archive sets the shared status and ends the transfer.
    board.setBookState("B", DownloadStatus::completed, 1.0);
    EXPECT_EQ(status.value().value("B"), DownloadStatus::completed);
    EXPECT_FALSE(board.isBookTransferring("B"));
}

} // namespace
} // namespace lumaret
