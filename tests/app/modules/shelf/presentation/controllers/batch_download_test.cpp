/*
 * Runs the shelf's download-all against a local sample service in which single requests can be
 * made to fail, slow down or return a chosen body. A test fills the shelf with shelfWith, calls
 * downloadAllBooks(false) to get the confirmation dialog (or, when nothing remains, only the done
 * snack), answers it with confirm(), then spins until the finished snack appears. It then checks
 * the per-book status and progress values, the rows in the cached-books database, the pauses
 * recorded by the fake clock and the requests the service saw. The user saved in SetUp decides the
 * user_id written into each row.
 */
#include "modules/shelf/presentation/controllers/batch_download.h"

#include "core/auth_manager/auth_manager.h"

#include "tests/app/modules/shelf/presentation/controllers/shelf_test_app.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// The start and finish snack texts are compared as whole strings. The start text names the 3 books
// of the shelves used here.
const QString kStarted = QStringLiteral("เริ่มการดาวน์โหลดชุด | กำลังดาวน์โหลดหนังสือจำนวน 3 เล่มทีละเล่มในพื้นหลัง...");
const QString kFinished =
    QStringLiteral("เสร็จสิ้นการดาวน์โหลดชุด 🎉 | ระบบได้ดำเนินการตรวจสอบและดาวน์โหลดหนังสือชุดนี้เสร็จเรียบร้อยแล้ว");

class BatchDownloadTest : public ::testing::Test {
protected:
    // With auto-advance set, the batch's sleeps do not hold the test up, yet sleeps() still
    // records each one for the pause counts. Saving f01 = 9 is what makes rows carry user_id "9".
    void SetUp() override {
        ASSERT_TRUE(env.service.isRunning()) << env.service.errorString().toStdString();
        env.clock.setAutoAdvance(true);
        env.saveUser(QJsonObject{{"f01", 9}});
    }

    // Product ids run from 1001 in list order, so EB1002 gets 1002 in the first test. _filterBooks
    // is called after setting myBooks, and deviceId is set to "dev-1", which the rows are expected
    // to carry.
    ShelfController& shelfWith(const QStringList& codes) {
        ShelfController& shelf = env.makeController();
        QList<ShelfItem> items;
        int id = 1001;
        for (const QString& code : codes)
            items << ShelfItem(test::shelfEntry(code, "Book " + code, id++));
        shelf.myBooks.set(items);
        shelf._filterBooks();
        shelf.deviceId.set(QStringLiteral("dev-1"));
        return shelf;
    }
    // Exactly one dialog must be present before its confirm button is clicked.
    void confirm() {
        ASSERT_TRUE(test::spinUntil([&] { return env.dialogs().size() == 1; }));
        env.dialogs()[0]->confirmButton()->click();
    }
    // Returns an empty row when no book has that code; tests use isEmpty() on it to mean "no row".
    CachedBookRow rowOf(const QString& code) {
        for (const CachedBookRow& row : test::await(env.database->getAllBooks()))
            if (row.value("id").toString() == code)
                return row;
        return {};
    }

    test::ShelfTestApp env;
};

// EB1002 is stored beforehand with shelf columns, and the archive status for EB1003 answers 500.
// The failure marks only EB1003 as failed with progress 0. EB1002 keeps is_shelved, product_id and
// coverUrl, takes the shelf's title, and gets this user's and device's ids.
TEST_F(BatchDownloadTest, oneFailingBookLeavesTheRestCompleteAndTheRowsTheirColumns) {
    test::await(env.database->insertOrUpdateBook({{"id", "EB1002"},
                                                  {"title", "Shelved"},
                                                  {"sizeMB", 0.0},
                                                  {"last_accessed", 1},
                                                  {"is_shelved", 1},
                                                  {"product_id", 1002},
                                                  {"coverUrl", "https://x.test/covers/EB1002.jpg"}}));
    ASSERT_TRUE(env.service.setMisbehaviour({QStringLiteral("/archive"), QStringLiteral("status"), 0, 0, 500,
                                             QStringLiteral("GET"), QStringLiteral("EB1003")}));
    ShelfController& shelf = shelfWith({"EB1001", "EB1002", "EB1003"});
    QList<double> seen;
    // Only changes in EB1001's value are recorded, so repeated emissions of the same progress add
    // nothing.
    shelf.downloadProgress.subscribe(&env.app.root, [&](const QHash<QString, double>& progress) {
        if (progress.contains("EB1001") && (seen.isEmpty() || seen.last() != progress.value("EB1001")))
            seen << progress.value("EB1001");
    });
    test::await(shelf.downloadAllBooks(false));
    ASSERT_EQ(env.dialogs().size(), 1);
    EXPECT_EQ(env.dialogs()[0]->titleLabel()->text(), QStringLiteral("ดาวน์โหลดหนังสือทั้งหมด?"));
    EXPECT_EQ(env.dialogs()[0]->messageLabel()->accessibleName(),
              QStringLiteral("คุณต้องการดาวน์โหลดหนังสือจำนวน 3 เล่มที่เหลือลงเครื่องใช่หรือไม่?"));
    confirm();
    EXPECT_TRUE(env.app.snacks.contains(kStarted));
    ASSERT_TRUE(test::spinUntil([&] { return env.app.snacks.contains(kFinished); }, 20000));

    const auto& status = shelf.downloadStatus.value();
    EXPECT_EQ(status.value("EB1001"), DownloadStatus::completed);
    EXPECT_EQ(status.value("EB1002"), DownloadStatus::completed);
    EXPECT_EQ(status.value("EB1003"), DownloadStatus::failed);
    EXPECT_EQ(shelf.downloadProgress.value().value("EB1003"), 0.0);
    ASSERT_TRUE(test::spinUntil([&] { return shelf.fullyDownloadedIds.value().size() == 2; }));
    EXPECT_EQ(shelf.fullyDownloadedIds.value(), (QSet<QString>{"EB1001", "EB1002"}));

    const CachedBookRow kept = rowOf("EB1002");
    EXPECT_EQ(kept.value("is_shelved").toInt(), 1);
    EXPECT_EQ(kept.value("product_id").toInt(), 1002);
    EXPECT_EQ(kept.value("coverUrl").toString(), "https://x.test/covers/EB1002.jpg");
    EXPECT_EQ(kept.value("title").toString(), "Book EB1002");
    EXPECT_EQ(kept.value("user_id").toString(), "9");
    EXPECT_EQ(kept.value("device_id").toString(), "dev-1");
    EXPECT_EQ(rowOf("EB1003").value("is_fully_downloaded").toInt(), 0);

    // The archive's own 1.0 shows as 0.99 until the book is marked complete.
    ASSERT_GE(seen.size(), 2);
    // Between the first value 0.01 and the final 1.0, every value stays in 0.01 to 0.99, so no
    // early 1.0 appears.
    EXPECT_EQ(seen.first(), 0.01);
    EXPECT_EQ(seen.last(), 1.0);
    for (qsizetype i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_GE(seen[i], 0.01);
        EXPECT_LE(seen[i], 0.99);
    }
    // Three books give three 1500 ms pauses, and the failed book still counts.
    EXPECT_EQ(env.clock.sleeps().count(1500), 3);
}

// When every shelf book is already marked fully downloaded, no dialog appears. The only output is
// the done snack.
TEST_F(BatchDownloadTest, everyBookOnThisMachineGivesTheDoneSnackAndNoDialog) {
    ShelfController& shelf = shelfWith({"EB1001", "EB1002"});
    for (const QString& code : {QStringLiteral("EB1001"), QStringLiteral("EB1002")}) {
        test::await(env.database->insertOrUpdateBook(
            {{"id", code}, {"title", code}, {"sizeMB", 0.0}, {"last_accessed", 1}}));
        test::await(env.database->markAsFullyDownloaded(code, 8));
    }
    test::await(shelf.downloadAllBooks(false));
    EXPECT_TRUE(env.dialogs().isEmpty());
    EXPECT_EQ(env.app.snacks,
              (QStringList{QStringLiteral("ดาวน์โหลดเรียบร้อย | หนังสือทุกเล่มบนชั้นวางถูกดาวน์โหลดครบถ้วนแล้ว ✅")}));
}

// A page list holding only a cover entry gives EB1004 no pages. It is skipped with no row, no
// status and no pause, so only EB1001's single pause is recorded.
TEST_F(BatchDownloadTest, bookWithoutPagesIsSkippedWithoutPauseOrRow) {
    ASSERT_TRUE(env.service.setMisbehaviour(
        {QStringLiteral("/files"), QStringLiteral("body"), 0, 0, 200, QStringLiteral("GET"),
         QStringLiteral("pBook=EB1004&pBookPage=pages.xml"),
         "<?xml version=\"1.0\" "
         "encoding=\"utf-8\"?><NewDataSet><Table1><fcover>tconfig.fcover</fcover></Table1>"
         "</NewDataSet>",
         QStringLiteral("text/xml")}));
    ShelfController& shelf = shelfWith({"EB1004", "EB1001"});
    test::await(shelf.downloadAllBooks(false));
    confirm();
    ASSERT_TRUE(test::spinUntil([&] { return env.app.snacks.contains(kFinished); }, 20000));
    EXPECT_EQ(env.clock.sleeps().count(1500), 1);
    EXPECT_TRUE(rowOf("EB1004").isEmpty());
    EXPECT_FALSE(shelf.downloadStatus.value().contains("EB1004"));
    EXPECT_EQ(shelf.downloadStatus.value().value("EB1001"), DownloadStatus::completed);
}

// A cover running for a book does not hide the book from the batch; its archive running does.
TEST_F(BatchDownloadTest, onlyAnArchiveInProgressKeepsABookOutOfTheBatch) {
    // Cover requests are delayed by 400 ms so that two cover downloads are still active when the
    // batch starts. The dialog still counts all 3 books.
    ShelfController& shelf = shelfWith({"EB1001", "EB1002", "EB1004"});
    ASSERT_TRUE(
        env.service.setMisbehaviour({QStringLiteral("/files"), QStringLiteral("delay"), 400, 0, 0,
                                     QStringLiteral("GET"), QStringLiteral("pBookPage=tconfig.fcover")}));
    test::await(shelf._triggerCoverDownloads());
    ASSERT_EQ(shelf.activeCoverDownloads().size(), 2);
    test::await(shelf.downloadAllBooks(false));
    ASSERT_EQ(env.dialogs().size(), 1);
    EXPECT_EQ(env.dialogs()[0]->messageLabel()->accessibleName(),
              QStringLiteral("คุณต้องการดาวน์โหลดหนังสือจำนวน 3 เล่มที่เหลือลงเครื่องใช่หรือไม่?"));
}

// Resetting the controller right after the confirm destroys the shelf. The batch still finishes
// all three books and marks them fully downloaded.
TEST_F(BatchDownloadTest, batchRunsToItsEndWhenTheShelfGoes) {
    ShelfController& shelf = shelfWith({"EB1001", "EB1002", "EB1004"});
    test::await(shelf.downloadAllBooks(false));
    confirm();
    env.controller.reset();
    ASSERT_TRUE(test::spinUntil([&] { return env.app.snacks.contains(kFinished); }, 20000));
    EXPECT_EQ(test::await(env.database->getFullyDownloadedBookIds()).size(), 3);
}

// Regression: with a stored user that has neither "f01" nor "id" the batch wrote its rows with an
// empty user id, and those showed on every account's offline shelf. Such a book is not recorded
// and not downloaded; it shows as failed, and the batch goes on to its end.
TEST_F(BatchDownloadTest, aStoredUserWithoutAnIdGetsNoRowsAndTheBooksFail) {
    // The saved user has a name and an empty "id" but no "f01". Every book ends as failed, with no
    // database row and no archive request.
    env.saveUser(QJsonObject{{"f02", "Name only"}, {"id", ""}});
    ShelfController& shelf = shelfWith({"EB1001", "EB1002", "EB1004"});
    test::await(shelf.downloadAllBooks(false));
    confirm();
    ASSERT_TRUE(test::spinUntil([&] { return env.app.snacks.contains(kFinished); }, 20000));
    EXPECT_TRUE(test::await(env.database->getAllBooks()).isEmpty());
    EXPECT_TRUE(env.requests(QStringLiteral("/archive")).isEmpty());
    for (const QString& code : {QStringLiteral("EB1001"), QStringLiteral("EB1002"), QStringLiteral("EB1004")})
        EXPECT_EQ(shelf.downloadStatus.value().value(code), DownloadStatus::failed) << code.toStdString();
}

// Regression: a batch outliving sign-out gave the next user's id to the rest of its rows, so they
// showed on that user's offline shelf.
TEST_F(BatchDownloadTest, aBatchKeepsTheUserItWasConfirmedForAndEndsAtSignOut) {
    // A logged-in AuthManager is registered so that signing out can end the batch. It is removed
    // again at the end so later tests do not find it.
    AuthManager* auth = Registry::instance().put(std::make_unique<AuthManager>());
    auth->isLoggedState.set(true);
    // A 300 ms delay on each archive request keeps the batch slow enough to switch the saved user
    // between two books.
    ASSERT_TRUE(env.service.setMisbehaviour(
        {QStringLiteral("/archive"), QStringLiteral("delay"), 300, 0, 0, QStringLiteral("GET")}));
    ShelfController& shelf = shelfWith({"EB1001", "EB1002", "EB1004"});
    test::await(shelf.downloadAllBooks(false));
    confirm();
    ASSERT_TRUE(test::spinUntil([&] { return !rowOf("EB1001").isEmpty(); }, 10000));
    // Another account's record is stored while the batch runs.
    env.saveUser(QJsonObject{{"f01", 12}});
    ASSERT_TRUE(test::spinUntil([&] { return !rowOf("EB1002").isEmpty(); }, 10000));
    EXPECT_EQ(rowOf("EB1001").value("user_id").toString(), "9");
    EXPECT_EQ(rowOf("EB1002").value("user_id").toString(), "9");

    // After the sign-out, up to 150 rounds of 10 ms event processing give the batch time to reach
    // EB1004. Neither a row nor a request for it may appear.
    auth->isLoggedState.set(false);
    for (int i = 0; i < 150; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(rowOf("EB1004").isEmpty()) << "the batch ended at sign-out";
    for (const test::SampleRequest& r : env.requests(QStringLiteral("/archive")))
        EXPECT_FALSE(r.path.contains("EB1004") || r.rawQuery.contains("EB1004")) << r.path.toStdString();
    Registry::instance().remove<AuthManager>();
}

} // namespace
} // namespace lumaret
