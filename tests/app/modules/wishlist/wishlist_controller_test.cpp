// The wishlist's list, paging, selection, deletion and inquiry over a database of the test's own.
#include "core/storage/app_prefs.h"
#include "core/utils/line_channel_service.h"
#include "platform/navigation/snackbar_view.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/modules/wishlist/wishlist_fixture.h"

namespace lumaret {
namespace {

// Path of a SQL script under the WISHLIST_FIXTURES folder; WishlistDatabase feeds it to the
// sqlite3 tool to build the test's database file.
const QString kFixture = QStringLiteral(WISHLIST_FIXTURES "/interested_books.sql");

// Adds nothing to the fixture: each test starts with its own empty database, a signed-out app, a
// recording launcher and a controller whose first load has ended.
class WishlistControllerTest : public test::WishlistFixture {};

// Reduces books to their bookIds in list order, so comparisons check order as well as membership;
// an empty list gives an empty QStringList.
QStringList codesOf(const QList<InterestedBook>& books) {
    QStringList codes;
    for (const InterestedBook& book : books)
        codes << book.bookId;
    return codes;
}

// The same code "EB1001" added twice with different titles: the second add only warns, and the row
// keeps its first title "Moon" rather than being overwritten.
TEST_F(WishlistControllerTest, addingTheSameBookTwiceKeepsOneRowAndWarns) {
    add("EB1001", "Moon");
    EXPECT_EQ(app.snacks.last(), QStringLiteral("สำเร็จ | เพิ่ม \"Moon\" ในรายการที่คุณสนใจแล้ว"));
    // Read before the second add, which replaces the current snack bar.
    SnackbarView* added = NavigationService::current().currentSnackbar();
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added->icon(), nullptr) << "the success snack bar has its check icon";
    add("EB1001", "Moon again");
    EXPECT_EQ(app.snacks.last(), QStringLiteral("แจ้งเตือน | หนังสือเล่มนี้อยู่ในรายการที่คุณสนใจอยู่แล้ว"));
    // Asserted first, because calling first() on an empty list is undefined.
    ASSERT_EQ(controller->interestedBooks.value().size(), 1);
    EXPECT_EQ(controller->interestedBooks.value().first().bookName, "Moon");
    SnackbarView* snack = NavigationService::current().currentSnackbar();
    ASSERT_NE(snack, nullptr);
    EXPECT_NE(snack->icon(), nullptr) << "the warning snack bar has its info icon";
}

// A book's code comes from f10 and its title from f04. The first two adds both lack f10, so the
// second collides with the first and warns. The third has a code but no title, so it is stored
// under the "unnamed" title.
TEST_F(WishlistControllerTest, booksWithoutCodeCollideAndWithoutTitleAreUnnamed) {
    test::await(controller->addInterestedBook(QJsonObject{{"f04", "One"}}));
    test::await(controller->addInterestedBook(QJsonObject{}));
    // Waits until loading ends, so the snack from the collision is in place before it is read.
    ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    EXPECT_EQ(app.snacks.last(), QStringLiteral("แจ้งเตือน | หนังสือเล่มนี้อยู่ในรายการที่คุณสนใจอยู่แล้ว"));
    test::await(controller->addInterestedBook(QJsonObject{{"f10", "X9"}}));
    ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    // first() is the newest row, because the list is ordered newest first.
    EXPECT_EQ(controller->interestedBooks.value().first().bookName, QStringLiteral("ไม่ระบุชื่อ"));
}

// The saved profile's f01 (the number 77) becomes the text userId "77", and its f04, not its
// "username", becomes username.
TEST_F(WishlistControllerTest, theStoredProfileNamesTheRow) {
    test::await(registered<AppPrefs>().saveUser(
        R"({"f01": 77, "f04": "reader@lumaret.test", "username": "reader"})"));
    add("EB1", "One");
    const InterestedBook row = controller->interestedBooks.value().first();
    EXPECT_EQ(row.userId, "77");
    EXPECT_EQ(row.username, "reader@lumaret.test");
    // The creation date is checked only by its length of 19 characters.
    EXPECT_EQ(row.createDate.size(), 19);
    // A stored row carries a database id.
    EXPECT_TRUE(row.id.has_value());
}

// Eleven books at five per page make ceil(11/5) = 3 pages. Newest first means EB2010, the eleventh
// book added (2000 + 10), leads page 0, and EB2000, the oldest, is alone on page 2.
TEST_F(WishlistControllerTest, pagesOfFive) {
    addBooks(11);
    EXPECT_EQ(controller->totalPages(), 3);
    EXPECT_EQ(controller->paginatedBooks().size(), 5);
    EXPECT_EQ(controller->paginatedBooks().first().bookId, "EB2010") << "newest first";
    controller->nextPage();
    controller->nextPage();
    EXPECT_EQ(controller->pageIndex.value(), 2);
    EXPECT_EQ(codesOf(controller->paginatedBooks()), QStringList{"EB2000"});
    // At the last page nextPage does nothing; likewise previousPage at page 0 further down.
    controller->nextPage();
    EXPECT_EQ(controller->pageIndex.value(), 2);
    test::await(controller->loadInterestedBooks());
    EXPECT_EQ(controller->pageIndex.value(), 0) << "a load returns to the first page";
    controller->previousPage();
    EXPECT_EQ(controller->pageIndex.value(), 0);
}

// On an empty list select-all selects nothing. With 3 books and 2 of them chosen, select-all
// selects all 3, so a partial selection counts as "not all". A second call clears everything, and
// toggling one id twice leaves it unselected.
TEST_F(WishlistControllerTest, selectAllToggles) {
    controller->toggleSelectAll();
    EXPECT_TRUE(controller->selectedBookIds.value().isEmpty()) << "an empty list selects nothing";
    addBooks(3);
    controller->toggleSelection("EB2000");
    controller->toggleSelection("EB2001");
    controller->toggleSelectAll();
    EXPECT_EQ(controller->selectedBookIds.value().size(), 3);
    controller->toggleSelectAll();
    EXPECT_TRUE(controller->selectedBookIds.value().isEmpty());
    controller->toggleSelection("EB2001");
    controller->toggleSelection("EB2001");
    EXPECT_FALSE(controller->isSelected("EB2001"));
}

// With nothing chosen a delete removes nothing. Choosing EB2000 and EB2002 removes two: the snack
// gives the count 2, has no icon, clears the selection and leaves only EB2001.
TEST_F(WishlistControllerTest, deletingTheSelection) {
    addBooks(3);
    test::await(controller->deleteSelected());
    EXPECT_EQ(controller->interestedBooks.value().size(), 3) << "nothing selected, nothing deleted";
    controller->toggleSelection("EB2000");
    controller->toggleSelection("EB2002");
    test::await(controller->deleteSelected());
    ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    EXPECT_EQ(app.snacks.last(), QStringLiteral("สำเร็จ | ลบรายการที่เลือก 2 รายการแล้ว"));
    ASSERT_NE(NavigationService::current().currentSnackbar(), nullptr);
    EXPECT_EQ(NavigationService::current().currentSnackbar()->icon(), nullptr) << "the deletion's has none";
    EXPECT_TRUE(controller->selectedBookIds.value().isEmpty());
    EXPECT_EQ(codesOf(controller->interestedBooks.value()), QStringList{"EB2001"});
}

// The customer line uses the profile's f02 before "name" (Ann beats N). It says Guest without a
// profile, and User when the profile has neither field or is not valid JSON. The note is trimmed
// and follows a blank line only when something is left ("  where?  " gives "where?", " " gives
// nothing).
TEST_F(WishlistControllerTest, inquiryText) {
    add("EB1", "One");
    add("EB2", "Two");
    controller->toggleSelection("EB1");
    struct Case {
        const char* name;
        // nullopt clears the saved auth instead of saving a profile.
        std::optional<QString> profile;
        QString note;
        QString expected;
    };
    const Case cases[] = {
        {"name and note", R"({"f02":"Ann","name":"N"})", "  where?  ",
         QStringLiteral("รหัสลูกค้า : Ann\nสอบถามข้อมูลหนังสือ\n- EB1 : One\n\nwhere?")},
        {"no profile", std::nullopt, "", QStringLiteral("รหัสลูกค้า : Guest\nสอบถามข้อมูลหนังสือ\n- EB1 : One\n")},
        {"profile without a name", R"({"f04":"a@b"})", "",
         QStringLiteral("รหัสลูกค้า : User\nสอบถามข้อมูลหนังสือ\n- EB1 : One\n")},
        {"malformed profile", "{not json", "",
         QStringLiteral("รหัสลูกค้า : User\nสอบถามข้อมูลหนังสือ\n- EB1 : One\n")},
        {"name only", R"({"name":"Bee","username":"b"})", " ",
         QStringLiteral("รหัสลูกค้า : Bee\nสอบถามข้อมูลหนังสือ\n- EB1 : One\n")},
    };
    // The cases run in order on one controller; each one overwrites both the profile and the note
    // left by the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.profile)
            test::await(registered<AppPrefs>().saveUser(*c.profile));
        else
            test::await(registered<AppPrefs>().clearAuth());
        controller->noteText.set(c.note);
        EXPECT_EQ(controller->inquiryText(), c.expected);
    }
    // EB2 was added after EB1 and so sits first in the list; the lines follow list order, not the
    // order in which the books were chosen.
    controller->toggleSelection("EB2");
    EXPECT_TRUE(controller->inquiryText().contains(QStringLiteral("- EB2 : Two\n- EB1 : One\n")))
        << "list order";
}

TEST_F(WishlistControllerTest, inquiryIsHandedToTheChatAndTheNoteClearedOnlyThen) {
    add("EB1", "One");
    controller->sendInquiryToLine();
    EXPECT_TRUE(launcher.asked.isEmpty()) << "nothing selected, nothing sent";

    controller->toggleSelection("EB1");
    controller->noteText.set("a b");
    // Makes launch() report failure, so this send counts as not handed over.
    launcher.opens = false;
    controller->sendInquiryToLine();
    // The send finishes asynchronously; processEvents then lets any queued follow-up run before
    // the note is checked.
    ASSERT_TRUE(test::spinUntil([this] { return launcher.opened.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->noteText.value(), "a b") << "not handed over: the note stays";
    // The whole inquiry text, percent-encoded, is what follows the '?' in both links.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(controller->inquiryText()));
    // URLs keep their host in lower case; the path and the text are as built.
    EXPECT_EQ(launcher.asked.first().toString(QUrl::FullyEncoded),
              "line://oamessage/@lumaret-test/?" + encoded);
    EXPECT_EQ(launcher.opened.first().toString(QUrl::FullyEncoded),
              "https://line.example/R/oaMessage/@lumaret-test/?" + encoded);
    // Newlines and spaces appear as %0A and %20, not raw or as '+'.
    EXPECT_TRUE(encoded.contains("%0A") && encoded.contains("%20")) << encoded.toStdString();

    launcher.opens = true;
    launcher.appInstalled = true;
    controller->sendInquiryToLine();
    ASSERT_TRUE(test::spinUntil([this] { return launcher.opened.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(launcher.opened.last().scheme(), "line");
    EXPECT_TRUE(controller->noteText.value().isEmpty());
    EXPECT_EQ(controller->selectedBookIds.value().size(), 1) << "the selection stays";
}

// The database path lies under a regular file named like a folder, so the store cannot open. The
// controller's first load must still end, with an error snack instead of hanging.
TEST(WishlistDatabaseFailure, aDatabaseThatCannotOpenEndsTheLoadWithAMessage) {
    test::SignedOutApp app;
    app.navigate({});
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DbHelper broken(dir.filePath("not-a-folder/lumaret.db"));
    // The override must be in place before the controller is created, since the controller starts
    // loading as soon as it exists.
    ScopedOverride<DbHelper> inPlace(broken);
    auto* controller = Registry::instance().put(std::make_unique<WishlistController>(), true);
    ASSERT_TRUE(test::spinUntil([controller] { return !controller->isLoading.value(); }));
    ASSERT_FALSE(app.snacks.isEmpty());
    EXPECT_TRUE(app.snacks.last().startsWith("Error | Failed to load the wishlist: "));
}

// A file SQLite cannot read is kept beside a fresh store, never written over: the list loads
// (empty) and adding and deleting work again.
TEST(WishlistDatabaseFailure, aDamagedFileIsKeptBesideAFreshStoreAndAddingWorksAgain) {
    test::SignedOutApp app;
    app.navigate({});
    QTemporaryDir dir;
    const QString path = dir.filePath("lumaret.db");
    // 8192 bytes of one repeated byte behind a 16-byte text header: a file SQLite does not accept
    // as a database.
    QByteArray damaged(8192, '\x5a');
    damaged.replace(0, 16, "not a database!!");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    DbHelper broken(path);
    ScopedOverride<DbHelper> inPlace(broken);
    auto* controller = Registry::instance().put(std::make_unique<WishlistController>(), true);
    ASSERT_TRUE(test::spinUntil([controller] { return !controller->isLoading.value(); }));
    // The damaged file is set aside rather than reported as a load error.
    EXPECT_TRUE(controller->loadError.value().isEmpty()) << controller->loadError.value().toStdString();
    EXPECT_TRUE(controller->interestedBooks.value().isEmpty());

    // Cleared so that each comparison holds exactly the one message the next step produces.
    app.snacks.clear();
    test::await(controller->addInterestedBook(QJsonObject{{"f10", "EB1"}, {"f04", "Moon"}}));
    EXPECT_EQ(app.snacks, QStringList{"สำเร็จ | เพิ่ม \"Moon\" ในรายการที่คุณสนใจแล้ว"});
    ASSERT_TRUE(test::spinUntil([controller] { return controller->interestedBooks.value().size() == 1; }));
    controller->toggleSelection("EB1");
    app.snacks.clear();
    test::await(controller->deleteSelected());
    EXPECT_EQ(app.snacks, QStringList{"สำเร็จ | ลบรายการที่เลือก 1 รายการแล้ว"});
    EXPECT_TRUE(controller->selectedBookIds.value().isEmpty());

    // The damaged bytes survive unchanged at path + ".damaged".
    QFile kept(path + ".damaged");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged) << "the damaged file is never written over";
}

// With writes refused, a failed add leaves the list as it was, and a failed delete keeps both the
// row and its selection. A later reload still reads both rows without a load error.
TEST_F(WishlistControllerTest, aFileThatTakesNoWritesKeepsItsRowsAndSaysSo) {
    add("EB2000", "Kept");
    add("EB2001", "Also kept");
    // Reads still work, writes fail, as with a read-only file.
    test::await(database.helper->database())->execute(QStringLiteral("PRAGMA query_only = ON"));
    app.snacks.clear();
    test::await(controller->addInterestedBook(QJsonObject{{"f10", "EB2002"}, {"f04", "New"}}));
    // The failure snack carries the book's title through addFailedMessage.
    EXPECT_EQ(app.snacks, QStringList{"ล้มเหลว | " + WishlistController::addFailedMessage("New")});
    EXPECT_EQ(codesOf(controller->interestedBooks.value()), (QStringList{"EB2001", "EB2000"}));

    controller->toggleSelection("EB2000");
    app.snacks.clear();
    test::await(controller->deleteSelected());
    ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }));
    EXPECT_EQ(app.snacks, QStringList{"ล้มเหลว | " + WishlistController::deleteFailedMessage()});
    EXPECT_EQ(controller->selectedBookIds.value(), QSet<QString>{"EB2000"}) << "still there, still chosen";
    EXPECT_EQ(codesOf(controller->interestedBooks.value()), (QStringList{"EB2001", "EB2000"}));
    test::await(controller->loadInterestedBooks());
    EXPECT_TRUE(controller->loadError.value().isEmpty());
    EXPECT_EQ(controller->interestedBooks.value().size(), 2);
}

TEST(WishlistDatabaseFixture, theLoadReadsAFileMadeByTheTool) {
    // Built first, so its DbHelper override is in place before the controller's first load.
    test::WishlistDatabase database(kFixture);
    // Guards against a missing or failing sqlite3 tool, which would leave the file unbuilt.
    ASSERT_TRUE(database.madeWithTool);
    test::SignedOutApp app;
    app.navigate({});
    auto* controller = Registry::instance().put(std::make_unique<WishlistController>(), true);
    ASSERT_TRUE(test::spinUntil([controller] { return !controller->isLoading.value(); }));
    // Both EB1001 rows in the file are loaded: loading does not remove duplicates.
    EXPECT_EQ(codesOf(controller->interestedBooks.value()),
              (QStringList{"EB1003", "EB1002", "EB1001", "EB1001"}));
    // The last row's name and device id load as empty strings.
    EXPECT_EQ(controller->interestedBooks.value().last().bookName, "");
    EXPECT_EQ(controller->interestedBooks.value().last().deviceId, "");
}

} // namespace
} // namespace lumaret
