// The two shelf pages over the shelf controller: which entries each shows, the empty shelf and
// the no-result message, the shown list growing by 12, the tile tap that promotes the cover and
// opens the reader, the digital tiles following the download progress, and the tab each sets.
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/pages/my_digital_shelf_page.h"
#include "modules/shelf/presentation/pages/my_shelf_page.h"
#include "modules/shelf/presentation/pages/readbook_page.h"
#include "modules/shelf/presentation/widgets/animated_book_cover.h"
#include "modules/shelf/presentation/widgets/shelf_page_base.h"
#include "modules/shelf/presentation/widgets/shelf_rows_view.h"

#include "tests/app/modules/shelf/presentation/shelf_screen_fixture.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace lumaret {
namespace {

class ShelfPagesTest : public test::ShelfScreenTest {
protected:
    static QList<ShelfItem> items(int count, const QString& prefix = QStringLiteral("EB"),
                                  bool digital = false) {
        QList<ShelfItem> list;
        for (int i = 0; i < count; ++i)
            list << item(prefix + QString::number(1000 + i), digital);
        return list;
    }
    // The tile of `code` among the rows built now, or nullptr.
    static AnimatedBookCover* tileOf(const ShelfRowsView* rows, const QString& code) {
        for (const int row : rows->builtRows())
            for (AnimatedBookCover* tile : rows->tilesOfRow(row))
                if (tile->fields().bookCode == code)
                    return tile;
        return nullptr;
    }
    void setProgress(const QString& code, double value) {
        shelf().downloadProgress.update([&](QHash<QString, double>& map) { map.insert(code, value); });
    }
};

TEST_F(ShelfPagesTest, eachShelfShowsItsKindAndSetsItsTab) {
    MyShelfPage* ebooks = open<MyShelfPage>(QStringLiteral("/shelf"));
    ASSERT_TRUE(test::spinUntil([] { return shelf().shelfTab.value() == 0; }));
    shelf().myBooks.set(items(2) + items(3, "DB", true));
    EXPECT_EQ(ebooks->shelfList().size(), 2);
    EXPECT_EQ(ebooks->rows()->shownEntries(), 2);

    MyDigitalShelfPage* digital = open<MyDigitalShelfPage>(QStringLiteral("/digital_shelf"));
    shelf().myBooks.set(items(2) + items(3, "DB", true));
    ASSERT_TRUE(test::spinUntil([] { return shelf().shelfTab.value() == 1; }));
    EXPECT_EQ(digital->shelfList().size(), 3);
    EXPECT_EQ(digital->rows()->shownEntries(), 3);
}

TEST_F(ShelfPagesTest, anEmptyShelfShowsItsRowsUnderTheBackdropAndASearchWithoutMatchSaysSo) {
    for (const QSize size : {QSize(400, 800), QSize(1280, 720)}) {
        SCOPED_TRACE(size.width());
        MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"), size);
        shelf().myBooks.set({});
        EXPECT_EQ(page->rows()->rowCount(), size.width() > 600 ? 6 : 5);
        EXPECT_FALSE(page->emptyBackdrop()->isHidden());
        EXPECT_TRUE(page->noResult()->isHidden());
        shelf().myBooks.set(items(3));
        EXPECT_TRUE(page->emptyBackdrop()->isHidden());
        page->searchToggle()->click();
        ASSERT_TRUE(shelf().isShelfSearchOpen.value());
        EXPECT_FALSE(page->searchBox()->isHidden());
        EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("search"));
        page->searchField()->setText(QStringLiteral("no such title"));
        EXPECT_EQ(shelf().shelfSearchQuery.value(), QStringLiteral("no such title"));
        EXPECT_FALSE(page->noResult()->isHidden());
        EXPECT_TRUE(page->emptyBackdrop()->isHidden());
        page->searchToggle()->click();
        EXPECT_FALSE(shelf().isShelfSearchOpen.value());
        EXPECT_TRUE(shelf().shelfSearchQuery.value().isEmpty());
        EXPECT_TRUE(page->noResult()->isHidden());
    }
}

TEST_F(ShelfPagesTest, theShownListGrowsByTwelveAsTheEndIsReached) {
    MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"), QSize(400, 800));
    ShelfRowsView* rows = page->rows();
    shelf().myBooks.set(items(45));
    EXPECT_EQ(rows->shownCount(), 20);
    EXPECT_EQ(rows->rowCount(), 7);
    EXPECT_TRUE(rows->hasProgressItem());
    QList<int> seen{rows->shownCount()};
    for (int step = 0; step < 20 && rows->hasProgressItem(); ++step) {
        rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        if (seen.last() != rows->shownCount())
            seen << rows->shownCount();
    }
    EXPECT_EQ(seen, (QList<int>{20, 32, 44, 56}));
    EXPECT_EQ(rows->shownEntries(), 45);
    EXPECT_FALSE(rows->hasProgressItem());
    EXPECT_EQ(rows->rowCount(), 15);
    // Only the rows near the visible part exist.
    EXPECT_LT(rows->builtRows().size(), rows->rowCount());
}

TEST_F(ShelfPagesTest, rowsStopAtTheScrollBar) {
    MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"), QSize(1280, 720));
    shelf().myBooks.set(items(40));
    ShelfRowsView* rows = page->rows();
    ASSERT_TRUE(rows->verticalScrollBar()->isVisible()) << "a long shelf scrolls";
    const int viewport = rows->viewport()->width();
    ASSERT_LT(viewport, 1280);
    const QList<AnimatedBookCover*> tiles = rows->tilesOfRow(0);
    ASSERT_EQ(tiles.size(), rows->perRow());
    const QRect last = tiles.last()->geometry().translated(tiles.last()->parentWidget()->pos());
    EXPECT_LE(last.right(), viewport - 1) << "the last tile lies beside the scroll bar, not under it";
    // The margins stay symmetric about the row: as much room right of the last tile as left of the first.
    const int left = tiles.first()->geometry().left();
    EXPECT_NEAR(viewport - 1 - last.right(), left, 2);
}

TEST_F(ShelfPagesTest, aTileTapPromotesItsCoverAndOpensTheReaderThenTheShelfReloads) {
    MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"), QSize(1280, 720));
    QList<ShelfItem> list = items(3);
    list.insert(1, ShelfItem(QJsonObject{{"f04", "no record"}}));
    shelf().myBooks.set(list);
    ASSERT_FALSE(page->rows()->tilesOfRow(0).isEmpty());
    const QList<AnimatedBookCover*> tiles = page->rows()->tilesOfRow(0);
    ASSERT_EQ(tiles.size(), 4);

    // An entry without a record does nothing.
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    EXPECT_EQ(NavigationService::current().currentRoute(), "/shelf");

    QTest::mouseClick(tiles[2], Qt::LeftButton);
    EXPECT_TRUE(shelf().priorityBooks.value().contains(QStringLiteral("EB1001")) ||
                shelf().activeCoverDownloads().contains(QStringLiteral("EB1001")));
    QWidget* reader = NavigationService::current().currentPage();
    ASSERT_NE(reader, nullptr);
    auto* readingPage = qobject_cast<ZiduvarAzUveRodPage*>(reader);
    ASSERT_NE(readingPage, nullptr);
    EXPECT_EQ(readingPage->book().code(), QStringLiteral("EB1001"));
    EXPECT_FALSE(readingPage->forceLandscape());

    int reloads = 0;
    QObject watcher;
    shelf().isLoadingMyBooks.subscribe(&watcher, [&reloads](bool loading) { reloads += loading ? 1 : 0; });
    NavigationService::current().back();
    ASSERT_TRUE(test::spinUntil([&reloads] { return reloads > 0; }, 3000))
        << "the shelf reloads after reading";
    ASSERT_TRUE(test::spinUntil([] { return !shelf().isLoadingMyBooks.value(); }));
}

TEST_F(ShelfPagesTest, theMouseBackButtonOverATileLeavesTheShelfAndOpensNothing) {
    MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"), QSize(1280, 720));
    shelf().myBooks.set(items(3));
    const QList<AnimatedBookCover*> tiles = page->rows()->tilesOfRow(0);
    ASSERT_FALSE(tiles.isEmpty());
    QTest::mouseClick(tiles[0], Qt::BackButton);
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/start"});
    EXPECT_FALSE(Registry::instance().isRegistered<BookReaderController>());
}

TEST_F(ShelfPagesTest, oneReaderAtATimeADoubleClickOrASecondTapOpensNoSecond) {
    MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"), QSize(1280, 720));
    shelf().myBooks.set(items(3));
    const QList<AnimatedBookCover*> tiles = page->rows()->tilesOfRow(0);
    ASSERT_EQ(tiles.size(), 3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.root));
    NavigationService& nav = NavigationService::current();

    QTest::mouseDClick(app.root.windowHandle(), Qt::LeftButton, {},
                       tiles[0]->mapTo(&app.root, tiles[0]->rect().center()));
    QPointer<ZiduvarAzUveRodPage> first = qobject_cast<ZiduvarAzUveRodPage*>(nav.currentPage());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(nav.stack().size(), 3) << "one reader over the shelf";
    QPointer<BookReaderController> controller = first->readerController();
    ASSERT_NE(controller, nullptr);

    // A tile of the shelf below is tapped while the reader is open.
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    EXPECT_EQ(nav.currentPage(), first.data()) << "the second opening is ignored";
    EXPECT_EQ(nav.stack().size(), 3);
    ASSERT_FALSE(controller.isNull()) << "the first reader keeps its controller";
    EXPECT_EQ(Registry::instance().tryFind<BookReaderController>(), controller.data());
    EXPECT_EQ(first->book().code(), QStringLiteral("EB1000"));

    // The first reader goes on with its own controller while its opening runs.
    test::spinUntil([] { return false; }, 300);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->readerController(), controller.data());
    nav.offAllNamed(QStringLiteral("/start"));
}

TEST_F(ShelfPagesTest, aDigitalTileOpensLandscapeAndFollowsItsProgress) {
    MyDigitalShelfPage* page = open<MyDigitalShelfPage>(QStringLiteral("/digital_shelf"), QSize(1000, 500));
    shelf().myBooks.set(items(3, "DB", true));
    EXPECT_EQ(page->rows()->perRow(), 2);
    const QList<AnimatedBookCover*> tiles = page->rows()->tilesOfRow(0);
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_FALSE(tiles[0]->fields().isDownloading);
    shelf().downloadProgress.update(
        [](QHash<QString, double>& map) { map.insert(QStringLiteral("DB1000"), 0.4); });
    EXPECT_TRUE(tiles[0]->fields().isDownloading);
    EXPECT_DOUBLE_EQ(tiles[0]->fields().progressValue, 0.4);
    EXPECT_DOUBLE_EQ(tiles[0]->fields().coverAspectRatio, 1.78);

    QTest::mouseClick(tiles[0], Qt::LeftButton);
    QWidget* reader = NavigationService::current().currentPage();
    auto* readingPage = qobject_cast<ZiduvarAzUveRodPage*>(reader);
    ASSERT_NE(readingPage, nullptr);
    EXPECT_EQ(readingPage->book().code(), QStringLiteral("DB1000"));
    EXPECT_TRUE(readingPage->forceLandscape());
    NavigationService::current().back();
}

TEST_F(ShelfPagesTest, anEbookTileReadsItsProgressWhenItsRowIsBuilt) {
    MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"));
    shelf().downloadProgress.update(
        [](QHash<QString, double>& map) { map.insert(QStringLiteral("EB1000"), 0.5); });
    shelf().myBooks.set(items(2));
    const QList<AnimatedBookCover*> tiles = page->rows()->tilesOfRow(0);
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_TRUE(tiles[0]->fields().isDownloading);
    EXPECT_FALSE(tiles[1]->fields().isDownloading) << "no entry counts as complete";
    EXPECT_EQ(tiles[0]->fields().localCoverFile,
              shelf().cachePath.value() + QStringLiteral("/EB1000/tconfig.fcover"));
}

// Regression: rows built after the shelf list was last refreshed (ahead of the scroll, after the
// shown list grew, or scrolled back into view) showed the progress of that refresh: a book set to
// 0.5 meanwhile showed no bar.
TEST_F(ShelfPagesTest, anEbookTileBuiltLaterShowsTheProgressOfTheMomentItIsBuilt) {
    MyShelfPage* page = open<MyShelfPage>(QStringLiteral("/shelf"), QSize(400, 800));
    ShelfRowsView* rows = page->rows();
    shelf().myBooks.set(items(45));
    QScrollBar* scroll = rows->verticalScrollBar();

    // A row built ahead of the scroll, a turn later.
    ASSERT_EQ(tileOf(rows, "EB1018"), nullptr) << "its row is not built yet";
    setProgress("EB1018", 0.5);
    ASSERT_TRUE(test::spinUntil([rows] { return !rows->hasWorkAhead(); }));
    AnimatedBookCover* ahead = tileOf(rows, "EB1018");
    ASSERT_NE(ahead, nullptr);
    EXPECT_TRUE(ahead->fields().isDownloading);
    EXPECT_DOUBLE_EQ(ahead->fields().progressValue, 0.5);

    // A row of the entries let in when the shown list grows.
    setProgress("EB1025", 0.3);
    for (int step = 0; step < 20 && (rows->hasProgressItem() || !tileOf(rows, "EB1025")); ++step) {
        scroll->setValue(scroll->maximum());
        QCoreApplication::processEvents();
        ASSERT_TRUE(test::spinUntil([rows] { return !rows->hasWorkAhead(); }));
    }
    AnimatedBookCover* grown = tileOf(rows, "EB1025");
    ASSERT_NE(grown, nullptr);
    EXPECT_DOUBLE_EQ(grown->fields().progressValue, 0.3);

    // A row dropped far above and built again when scrolled back.
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(test::spinUntil([rows] { return !rows->hasWorkAhead(); }));
    ASSERT_EQ(tileOf(rows, "EB1000"), nullptr) << "the first row was dropped";
    setProgress("EB1000", 0.7);
    scroll->setValue(0);
    ASSERT_TRUE(test::spinUntil([rows] { return !rows->hasWorkAhead(); }));
    AnimatedBookCover* back = tileOf(rows, "EB1000");
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->fields().progressValue, 0.7);
}

// Regression: a row read the shelf controller's download progress through a raw pointer. On a
// route change the controller is deleted at once and the page a turn later, so a row built in
// between (ahead of the scroll) read freed memory. The page reads the controller through its
// guarded pointer: with the controller gone, a row still builds, and shows no progress of it.
TEST_F(ShelfPagesTest, aRowBuiltAfterTheControllerWentReadsNothingOfIt) {
    for (const bool digital : {false, true}) {
        SCOPED_TRACE(digital ? "digital shelf" : "e-book shelf");
        ShelfPageBase* page = digital ? static_cast<ShelfPageBase*>(open<MyDigitalShelfPage>(
                                            QStringLiteral("/digital_shelf"), QSize(400, 800)))
                                      : open<MyShelfPage>(QStringLiteral("/shelf"), QSize(400, 800));
        ASSERT_NE(page, nullptr);
        ShelfRowsView* rows = page->rows();
        const QString prefix = digital ? QStringLiteral("DB") : QStringLiteral("EB");
        shelf().myBooks.set(items(45, prefix, digital));
        // An entry shown whose row is still to be built, a turn later.
        QString code;
        for (int i = 0; i < rows->shownCount() && code.isEmpty(); ++i) {
            if (!tileOf(rows, prefix + QString::number(1000 + i)))
                code = prefix + QString::number(1000 + i);
        }
        ASSERT_FALSE(code.isEmpty()) << "every row was built at once";
        setProgress(code, 0.5);
        ASSERT_TRUE(Registry::instance().remove<ShelfController>());
        ASSERT_FALSE(Registry::instance().isRegistered<ShelfController>());
        ASSERT_TRUE(test::spinUntil([rows] { return !rows->hasWorkAhead(); }));
        AnimatedBookCover* tile = tileOf(rows, code);
        ASSERT_NE(tile, nullptr) << "the row is built all the same";
        EXPECT_EQ(tile->fields().bookCode, code);
        EXPECT_FALSE(tile->fields().isDownloading);
        EXPECT_DOUBLE_EQ(tile->fields().progressValue, 1.0);
    }
    NavigationService::current().offAllNamed(QStringLiteral("/start"));
}

} // namespace
} // namespace lumaret
