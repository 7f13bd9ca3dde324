// The side menu: its width, tab badges, the lists of bookmarks and of the page's notes, the
// empty texts, the jump it asks for and the note actions of its rows.
#include "modules/shelf/presentation/widgets/note_sheet.h"
#include "modules/shelf/presentation/widgets/reader_side_menu.h"

#include "tests/app/modules/shelf/presentation/annotations/annotation_screen.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

namespace lumaret {
namespace {

// The fixture gives the menu a shown 1280x720 parent. The panel width and tap positions in these
// tests are measured against that size.
class SideMenu : public test::AnnotationScreen {
protected:
    void SetUp() override {
        AnnotationScreen::SetUp();
        page.resize(1280, 720);
        page.show();
        // The menu is a child of page and is deleted explicitly in TearDown, before the base
        // TearDown runs. Deleting a QObject child detaches it from its parent, so page's own
        // destruction later does not delete it again.
        menu = new ReaderSideMenu(*reader, &page);
    }
    void TearDown() override {
        delete menu;
        AnnotationScreen::TearDown();
    }
    // Collects the "entryPage" labels in child order, which is the listed order.
    QStringList entries() {
        QStringList pages;
        for (QLabel* label : menu->content()->findChildren<QLabel*>("entryPage"))
            pages << label->text();
        return pages;
    }
    QString emptyText() {
        auto* label = menu->content()->findChild<QLabel*>("emptyText");
        return label ? label->text() : QString();
    }
    // Entries carry the zero-based page index in their "page" property, while their labels are
    // one-based: entryFor(7) is the row labelled "Page 8".
    QWidget* entryFor(int pageIndex) {
        for (QWidget* entry : menu->content()->findChildren<QWidget*>("sideMenuEntry"))
            if (entry->property("page").toInt() == pageIndex)
                return entry;
        return nullptr;
    }
    void addNote(int pageIndex, const QString& text) {
        test::await(services.notes->insertNote(kBook, pageIndex, text));
    }
    // The menu reads the reader's in-memory state, so rows inserted straight through the service
    // need all three reloads before they show.
    void reload() {
        test::await(reader->loadNotesFromDB());
        test::await(reader->loadBookmarksFromDB());
        test::await(reader->refreshBadgeCounts());
    }

    QWidget page;
    ReaderSideMenu* menu = nullptr;
};

// panelWidth works out to 0.35 of the width on a landscape screen (1280 × 0.35 = 448) and 0.75 of
// the width otherwise (720 × 0.75 = 540, 800 × 0.75 = 600). A square screen therefore gets the
// portrait share. badgeText is empty for 0, the number itself up to 99, and "99+" from 100 up.
TEST(SideMenuRules, widthIsAShareOfTheScreenAndBadgesStopAt99) {
    EXPECT_EQ(ReaderSideMenu::panelWidth(QSize(1280, 720)), 448);
    EXPECT_EQ(ReaderSideMenu::panelWidth(QSize(720, 1280)), 540);
    EXPECT_EQ(ReaderSideMenu::panelWidth(QSize(800, 800)), 600) << "a square screen is not wider than tall";
    const std::pair<int, const char*> badges[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {4321, "99+"}};
    for (const auto& [count, text] : badges)
        EXPECT_EQ(ReaderSideMenu::badgeText(count), QString::fromLatin1(text)) << count;
}

// Bookmarks are added as 30, 2 and 7 and listed ascending with one-based labels. The notes tab is
// chosen before opening to prove that open switches back to bookmarks.
TEST_F(SideMenu, opensOnBookmarksListingThemAscendingAndJumpsToAChosenPage) {
    for (int p : {30, 2, 7})
        test::await(services.notes->addBookmark(kBook, p));
    reload();
    menu->selectTab(SideMenuTab::notes);
    menu->open();
    EXPECT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->selectedTab(), SideMenuTab::bookmarks) << "opening always shows the bookmarks";
    EXPECT_EQ(menu->titleLabel()->text(), "ที่คั่นหน้า");
    EXPECT_EQ(menu->panel()->width(), 448);
    EXPECT_EQ(entries(), (QStringList{"Page 3", "Page 8", "Page 31"}));

    // Recording isOpen at the moment of the signal shows that the jump is emitted while the panel
    // is still open and that the panel closes afterwards.
    std::vector<std::pair<int, bool>> jumps; // page, menu still open
    QObject::connect(menu, &ReaderSideMenu::jumpRequested, [&](int p, ReaderSideMenu::JumpSource source) {
        EXPECT_EQ(source, ReaderSideMenu::JumpSource::List);
        jumps.emplace_back(p, menu->isOpen());
    });
    QTest::mouseClick(entryFor(7), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(test::spinUntil([&] { return !jumps.empty() && !menu->isOpen(); }));
    EXPECT_EQ(jumps, (std::vector<std::pair<int, bool>>{{7, true}}))
        << "the page is taken, then the panel closes";
}

// Page 55 is set only in memory and lies past the 40-page book. Choosing it asks for a jump to the
// last index, 39.
TEST_F(SideMenu, aStoredPagePastTheBookJumpsToTheLastPage) {
    reader->bookmarkedPages.set({55});
    menu->open();
    int target = -1;
    QObject::connect(menu, &ReaderSideMenu::jumpRequested, [&](int p, auto) { target = p; });
    QTest::mouseClick(entryFor(55), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(test::spinUntil([&] { return target >= 0; }));
    EXPECT_EQ(target, 39);
}

// The three notes across the book drive the badge, but the list shows only the page being read.
// Page 5 has none, so the empty text shows even though the badge reads 3.
TEST_F(SideMenu, theNotesTabListsOnlyThePageBeingReadWhileTheBadgeCountsTheBook) {
    addNote(3, QStringLiteral("alpha"));
    addNote(3, QStringLiteral("beta"));
    addNote(12, QStringLiteral("elsewhere"));
    reload();
    reader->readingPage.set(5);
    menu->open();
    QTest::mouseClick(menu->tabButton(SideMenuTab::notes), Qt::LeftButton);
    EXPECT_EQ(menu->selectedTab(), SideMenuTab::notes);
    EXPECT_EQ(menu->titleLabel()->text(), "จดบันทึก");
    EXPECT_EQ(emptyText(), "ยังไม่มีจดบันทึก") << "other pages' notes are not listed";
    EXPECT_EQ(menu->badgeLabel(SideMenuTab::notes)->text(), "3");
    EXPECT_TRUE(menu->badgeLabel(SideMenuTab::notes)->isVisibleTo(menu));
    EXPECT_FALSE(menu->badgeLabel(SideMenuTab::bookmarks)->isVisibleTo(menu)) << "no badge for 0";
    EXPECT_TRUE(menu->findChild<QToolButton*>("sideMenuAddNote")->isVisibleTo(menu));

    // Changing the page while the menu is open rebuilds the list. Page 3's two notes show up in
    // insertion order under one "Page 4" entry whose count reads 2.
    reader->readingPage.set(3);
    EXPECT_EQ(entries(), QStringList{"Page 4"});
    QStringList texts;
    for (QLabel* label : menu->content()->findChildren<QLabel*>("noteContent"))
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"alpha", "beta"}));
    EXPECT_EQ(menu->content()->findChild<QLabel*>("entryNoteCount")->text(), "2");
}

// The row's delete icon goes through the shared confirmation. After a confirm the list falls back
// to its empty text and the badge hides at 0.
TEST_F(SideMenu, deletingTheLastNoteOfThePageEmptiesTheTabAndLowersTheBadge) {
    addNote(0, QStringLiteral("only one"));
    reload();
    menu->open();
    menu->selectTab(SideMenuTab::notes);
    QTest::mouseClick(menu->content()->findChild<QToolButton*>("noteDelete"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return emptyText() == "ยังไม่มีจดบันทึก"; }));
    EXPECT_TRUE(storedNotes().isEmpty());
    EXPECT_FALSE(menu->badgeLabel(SideMenuTab::notes)->isVisibleTo(menu));
}

// The edit icon opens the sheet in Edit mode holding the note's text. The title's add icon closes
// the panel before the Add sheet appears.
TEST_F(SideMenu, theRowsEditIconOpensTheEditSheetAndTheTitleIconTheAddSheet) {
    addNote(0, QStringLiteral("fix me"));
    reload();
    menu->open();
    menu->selectTab(SideMenuTab::notes);
    QTest::mouseClick(menu->content()->findChild<QToolButton*>("noteEdit"), Qt::LeftButton);
    NoteSheet* edit = sheet<NoteSheet>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->mode(), NoteSheet::Mode::Edit);
    EXPECT_EQ(edit->textField()->toPlainText(), "fix me");
    QTest::mouseClick(edit->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(overlaysGone());

    QTest::mouseClick(menu->findChild<QToolButton*>("sideMenuAddNote"), Qt::LeftButton);
    EXPECT_FALSE(menu->isOpen()) << "the panel closes before the sheet opens";
    NoteSheet* add = sheet<NoteSheet>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->mode(), NoteSheet::Mode::Add);
}

// The badge is a red box with corners of radius 10 at least 16 px square: on its 16 px height the
// corners meet as a pill (a radius over half the side draws as half of it), at every count width.
TEST_F(SideMenu, theTabBadgeIsARedPillOverTheIcon) {
    menu->open();
    for (const int count : {3, 42, 100}) {
        SCOPED_TRACE(count);
        // The counts 3, 42 and 100 produce badge texts of different lengths: "3", "42" and "99+".
        // The pill shape is checked at each width.
        reader->badgeCounts.set(BadgeCounts{{"notes", count}});
        QLabel* badge = menu->badgeLabel(SideMenuTab::notes);
        ASSERT_TRUE(badge->isVisibleTo(menu));
        EXPECT_EQ(badge->height(), 16);
        EXPECT_GE(badge->width(), 16);
        const QImage drawn = badge->grab().toImage();
        // The thresholds leave room for anti-aliased edge pixels while rejecting the transparent
        // area outside the rounded shape.
        const auto red = [&](int x, int y) {
            const QColor c = drawn.pixelColor(x, y);
            return c.alpha() > 200 && c.red() > 200 && c.green() < 100 && c.blue() < 100;
        };
        const int w = drawn.width();
        const int h = drawn.height();
        EXPECT_TRUE(red(w / 2, 0)) << "the top edge is straight in the middle";
        EXPECT_TRUE(red(0, h / 2)) << "the sides are round to their middle";
        EXPECT_TRUE(red(w - 1, h / 2));
        // The four outer corners and the points 2 px in from two of them fall outside the rounded
        // ends, so none of them may be red.
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                                    QPoint(2, 2), QPoint(w - 3, h - 3)})
            EXPECT_FALSE(red(corner.x(), corner.y())) << corner.x() << "," << corner.y();
    }
}

// The empty texts and the title follow a language change while the menu is open. Selecting the
// sound tab again after totalPages.reset() rebuilds it with no page count, which leaves it empty.
TEST_F(SideMenu, badgesFollowTheCountsAndEmptyTextsFollowTheLanguage) {
    menu->open();
    EXPECT_EQ(emptyText(), "ยังไม่มีที่คั่นหน้า");
    reader->badgeCounts.set(BadgeCounts{{"notes", 100}, {"bookmarks", 99}});
    EXPECT_EQ(menu->badgeLabel(SideMenuTab::bookmarks)->text(), "99");
    EXPECT_EQ(menu->badgeLabel(SideMenuTab::notes)->text(), "99+");
    language("en");
    EXPECT_EQ(menu->titleLabel()->text(), "Bookmarks");
    EXPECT_EQ(emptyText(), "No bookmarks found");
    menu->selectTab(SideMenuTab::highlights);
    EXPECT_EQ(emptyText(), "No Highlights found");
    EXPECT_TRUE(menu->findChild<QToolButton*>("sideMenuBrush")->isVisibleTo(menu));
    menu->selectTab(SideMenuTab::sound);
    reader->totalPages.reset();
    menu->selectTab(SideMenuTab::sound);
    EXPECT_EQ(emptyText(), "No Sound found") << "no pages while the count is unknown";
}

// The tap at (100, 300) on the menu lands outside the panel and closes the menu. The same point in
// the panel's own coordinates is inside it, so it keeps the menu open.
TEST_F(SideMenu, aTapBesideThePanelOrTheCloseIconClosesIt) {
    menu->open();
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_FALSE(menu->isOpen());
    menu->open();
    QTest::mouseClick(menu->panel(), Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_TRUE(menu->isOpen()) << "a tap on the panel itself keeps it";
    QTest::mouseClick(menu->findChild<QToolButton*>("sideMenuClose"), Qt::LeftButton);
    EXPECT_FALSE(menu->isOpen());
}

// While the landscape lock is set, open() leaves the menu closed.
TEST_F(SideMenu, aLandscapeLockedBookHasNoSideMenu) {
    LandscapeLock::setLandscapeLocked(true);
    menu->open();
    EXPECT_FALSE(menu->isOpen());
}

// Page 6 has one highlight, and page 2 has an entry with an empty list. Only page 6 gets a grid
// cell, and tapping it asks for a Grid jump and closes the panel.
TEST_F(SideMenu, theHighlightsGridJumpsFromACell) {
    reader->pageHighlights[6] = {{{QPointF(0, 0), QPointF(1, 1)}, Qt::red, 5}};
    reader->pageHighlights[2] = {};
    menu->open();
    menu->selectTab(SideMenuTab::highlights);
    const auto cells = menu->content()->findChildren<QWidget*>("sideMenuCell");
    ASSERT_EQ(cells.size(), 1) << "a page whose list is empty is not listed";
    std::optional<ReaderSideMenu::JumpSource> source;
    QObject::connect(menu, &ReaderSideMenu::jumpRequested, [&](int p, ReaderSideMenu::JumpSource s) {
        EXPECT_EQ(p, 6);
        source = s;
    });
    QTest::mouseClick(cells[0], Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(test::spinUntil([&] { return source.has_value(); }));
    EXPECT_EQ(*source, ReaderSideMenu::JumpSource::Grid);
    EXPECT_FALSE(menu->isOpen());
}

} // namespace
} // namespace lumaret
