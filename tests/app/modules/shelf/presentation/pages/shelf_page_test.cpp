// The home page over the shelf controller: which body each mode shows (search over see-all over
// the sections), the back request in see-all mode, the wide and narrow measures at 600 px, the
// search box and the suggestion panel.
#include "modules/shelf/presentation/controllers/book_detail_controller.h"
#include "modules/shelf/presentation/pages/book_detail_page.h"
#include "modules/shelf/presentation/pages/shelf_page.h"
#include "modules/shelf/presentation/widgets/banner_slider.h"
#include "modules/shelf/presentation/widgets/book_card.h"
#include "modules/shelf/presentation/widgets/book_card_strip.h"
#include "modules/shelf/presentation/widgets/book_grid.h"
#include "modules/shelf/presentation/widgets/digital_books_shelf.h"
#include "modules/shelf/presentation/widgets/search_suggestions.h"
#include "platform/images/network_image_widget.h"

#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"

#include "tests/app/modules/shelf/presentation/shelf_screen_fixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <functional>

namespace lumaret {
namespace {

class ShelfPageTest : public test::ShelfScreenTest {
protected:
    // What a turn of the event loop does after a change: layouts, and the work they post.
    static void settle() {
        // Four turns is a fixed count, so work that is posted more than four turns deep after a
        // change is still pending when a test goes on.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Search results shown in the grid, with no further page to load.
    ShelfPage* searchResultsPage(int count) {
        // A fresh home page. The search-result flags are set before search mode is switched on, so
        // the page enters Search mode with the results already present.
        ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
        // With no further page to load, the grid shows only the given results.
        shelf().hasMoreSearchResults.set(false);
        shelf().searchResults.set(books(count, "SR"));
        shelf().isSearchMode.set(true);
        settle();
        return page;
    }
    // A double click at `at` with `between` and a few turns of the event loop after the first
    // click: the second press is still the double click's (its time stamp is 1 ms later).
    static void doubleClickWithATurnBetween(QWindow* window, QPoint at,
                                            const std::function<void()>& between) {
        // qt_handleMouseEvent wants both the window-local and the global position of the event.
        const QPointF global = window->mapToGlobal(QPointF(at));
        // This is a reference into QTest's shared time stamp, so later QTest mouse calls carry on
        // from the stamps sent here and are ordered after them.
        int& stamp = QTest::lastMouseTimestamp;
        stamp += QTest::mouseDoubleClickInterval; // no double click with an earlier press
        // Each event takes a stamp 1 ms past the last, so press, release, press and release land
        // 1, 2, 3 and 4 ms apart. That is well inside the double-click interval.
        const auto send = [&](Qt::MouseButtons held, QEvent::Type type) {
            // `held` is the button state after the event, and Qt::LeftButton is the button that
            // changed. No modifiers are sent.
            qt_handleMouseEvent(window, QPointF(at), global, held, Qt::LeftButton, type, {}, ++stamp);
        };
        send(Qt::LeftButton, QEvent::MouseButtonPress);
        send(Qt::NoButton, QEvent::MouseButtonRelease);
        // The first click's effects, such as a list it opens, are laid out before `between` runs
        // and before the second press arrives.
        settle();
        between();
        send(Qt::LeftButton, QEvent::MouseButtonPress);
        send(Qt::NoButton, QEvent::MouseButtonRelease);
        // Moving the stamp on by a whole interval keeps the next QTest click from pairing with
        // this second press into another double click.
        stamp += QTest::mouseDoubleClickInterval;
        settle();
    }
    // Takes one entry per card index, null where the grid has built no card yet. The QPointers go
    // null if a card is deleted later, so a comparison afterwards tells a kept card from a rebuilt
    // one.
    static QList<QPointer<BookCard>> builtCards(const BookGrid& grid) {
        QList<QPointer<BookCard>> cards;
        for (int i = 0; i < grid.cardCount(); ++i)
            cards << grid.builtCard(i);
        return cards;
    }
};

// One page goes through every mode in turn. Each case sets both flags before checking, so the
// expected mode follows from the current flags alone, whatever the previous case left.
TEST_F(ShelfPageTest, searchWinsOverSeeAllAndSeeAllOverTheSections) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    ASSERT_NE(page, nullptr);
    // These are set once for all cases. Only the search-mode cases read them: three results, and
    // "abc" quoted in the title.
    shelf().searchResults.set(books(3, "SR"));
    shelf().homeSearchText.set(QStringLiteral("abc"));
    struct Case {
        const char* name;
        bool search;
        bool seeAll;
        ShelfPage::Mode mode;
    };
    const Case cases[] = {
        {"both", true, true, ShelfPage::Mode::Search},
        {"search", true, false, ShelfPage::Mode::Search},
        {"see-all", false, true, ShelfPage::Mode::SeeAll},
        {"neither", false, false, ShelfPage::Mode::Sections},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The see-all state is set before the search flag, so in the "both" case search must win
        // while see-all is also on.
        if (c.seeAll)
            shelf().showSeeAllSection(QStringLiteral("All of them"), books(5, "SA"));
        else
            shelf().hideSeeAllSection();
        shelf().isSearchMode.set(c.search);
        // The mode is read with no turn of the event loop in between, so the page is expected to
        // switch as soon as the flags change.
        EXPECT_EQ(page->mode(), c.mode);
        switch (c.mode) {
        case ShelfPage::Mode::Search:
            ASSERT_NE(page->modeTitle(), nullptr);
            // The title is a fixed prefix followed by the search text in double quotes.
            EXPECT_EQ(page->modeTitle()->text(), QStringLiteral("ค้นหา... \"abc\""));
            ASSERT_NE(page->resultsGrid(), nullptr);
            EXPECT_EQ(page->resultsGrid()->cardCount(), 3);
            // The banner is deleted rather than hidden once the sections give way to search.
            EXPECT_EQ(page->banner(), nullptr) << "the carousel goes with the sections";
            break;
        case ShelfPage::Mode::SeeAll:
            ASSERT_NE(page->modeTitle(), nullptr);
            EXPECT_EQ(page->modeTitle()->text(), QStringLiteral("All of them"));
            ASSERT_NE(page->resultsGrid(), nullptr);
            EXPECT_EQ(page->resultsGrid()->cardCount(), 5);
            // Only the see-all mode has a back button above its grid.
            EXPECT_NE(page->seeAllBack(), nullptr);
            break;
        case ShelfPage::Mode::Sections:
            EXPECT_NE(page->banner(), nullptr);
            // In sections mode the results grid does not exist at all, and the accessor returns
            // null.
            EXPECT_EQ(page->resultsGrid(), nullptr);
            break;
        }
    }
}

TEST_F(ShelfPageTest, aBackRequestInSeeAllReturnsToTheSectionsAndOtherwiseLeaves) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    NavigationService& nav = NavigationService::current();
    // The fixture opens /home over /start. The checks below tell a request that only leaves
    // see-all from one that pops the route.
    ASSERT_EQ(nav.stack(), (QStringList{"/start", "/home"}));
    shelf().bestSellers.set(books(4, "BS"));
    // Index 1 is the best-seller section's link, as the title and the four books checked below
    // show.
    ASSERT_NE(page->seeAllLink(1), nullptr);
    page->seeAllLink(1)->click();
    ASSERT_TRUE(shelf().isSeeAllMode.value());
    EXPECT_EQ(shelf().seeAllTitle.value(), QStringLiteral("🏆 อีบุ๊คยอดนิยม"));
    EXPECT_EQ(shelf().seeAllBooks.value().size(), 4);

    // Escape in the search field while in see-all mode leaves see-all only. The route stack stays
    // as it was.
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(shelf().isSeeAllMode.value());
    EXPECT_EQ(page->mode(), ShelfPage::Mode::Sections);
    EXPECT_EQ(nav.stack(), (QStringList{"/start", "/home"})) << "the page refused to be popped";

    // Link 0 enters see-all again, this time to test the on-screen back button instead of Escape.
    page->seeAllLink(0)->click();
    ASSERT_NE(page->seeAllBack(), nullptr);
    page->seeAllBack()->click();
    EXPECT_FALSE(shelf().isSeeAllMode.value());

    // Now in sections mode, the same key sent to the page itself is a back request that pops
    // /home.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(nav.stack(), QStringList{"/start"});
}

TEST_F(ShelfPageTest, theMouseBackButtonOverACardOrTheBannerIsABackRequest) {
    struct Case {
        const char* name;
        bool seeAll;
        std::function<QWidget*(ShelfPage&)> under;
    };
    const Case cases[] = {
        {"a card of the see-all list", true,
         [](ShelfPage& p) -> QWidget* { return p.resultsGrid() ? p.resultsGrid()->card(1) : nullptr; }},
        {"a best-seller card", false, [](ShelfPage& p) { return p.bestSellerCards().value(0); }},
        {"a catalogue card", false,
         [](ShelfPage& p) -> QWidget* { return p.catalogueGrid() ? p.catalogueGrid()->card(0) : nullptr; }},
        {"the banner", false, [](ShelfPage& p) -> QWidget* { return p.banner(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each case. The previous case's page was popped and then flushed by the
        // DeferredDelete pass at the end of the loop body.
        ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
        NavigationService& nav = NavigationService::current();
        shelf().allCourses.set(books(4));
        shelf().bestSellers.set(books(3, "BS"));
        if (c.seeAll)
            shelf().showSeeAllSection(QStringLiteral("All"), books(5, "SA"));
        QWidget* target = c.under(*page);
        ASSERT_NE(target, nullptr);
        // This is a back-button click at (10, 10) inside the target, in the target's own
        // coordinates.
        QTest::mouseClick(target, Qt::BackButton, {}, QPoint(10, 10));
        // In see-all mode the back request only returns to the sections, so /home stays current.
        // Otherwise the page is popped back to /start.
        EXPECT_EQ(nav.currentRoute(), c.seeAll ? "/home" : "/start");
        if (c.seeAll) {
            EXPECT_FALSE(shelf().isSeeAllMode.value());
            EXPECT_EQ(page->mode(), ShelfPage::Mode::Sections);
            EXPECT_FALSE(qobject_cast<BookDetailPage*>(nav.currentPage())) << "the back button is no tap";
            // The second back press, now in sections mode over a catalogue card, leaves the page.
            QTest::mouseClick(page->catalogueGrid()->card(0), Qt::BackButton, {}, QPoint(10, 10));
            EXPECT_EQ(nav.stack(), QStringList{"/start"}) << "and the next one leaves the page";
        }
        // Deletes the popped page now, so the next case's page is the only ShelfPage alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ShelfPageTest, doubleClickingSeeAllOpensTheListAndNoCardThatLandsUnderThePointer) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    NavigationService& nav = NavigationService::current();
    shelf().digitalBooks.set(books(8, "DB"));
    QPushButton* link = page->seeAllLink(0);
    ASSERT_NE(link, nullptr);
    // Real window-level mouse events and childAt positions need a window that is mapped on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.root));
    // The point is kept in root-window coordinates, since the presses below go to the window and
    // not to the link.
    const QPoint at = link->mapTo(&app.root, link->rect().center());

    // The fixture: once the list is open, a card lies where the link was.
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(shelf().isSeeAllMode.value());
    QCoreApplication::processEvents();
    // childAt returns the deepest widget at the point. Walking up the parents finds the BookCard
    // that contains it, if there is one.
    QWidget* under = app.root.childAt(at);
    while (under && !qobject_cast<BookCard*>(under))
        under = under->parentWidget();
    ASSERT_NE(under, nullptr) << "a card lies under the pointer";
    // The list is closed again, and the link must be back at the same point, so the double click
    // below starts over the link and not over a card.
    shelf().hideSeeAllSection();
    QCoreApplication::processEvents();
    ASSERT_EQ(page->seeAllLink(0)->mapTo(&app.root, page->seeAllLink(0)->rect().center()), at);

    // The first click's list is built before the second press comes, as when the event loop
    // turns between the two presses of a real double click.
    bool cardUnderTheSecondPress = false;
    // The check runs between the two presses. It confirms that the second press really lands on a
    // card of the list the first click opened.
    doubleClickWithATurnBetween(app.root.windowHandle(), at, [&] {
        QWidget* target = app.root.childAt(at);
        while (target && !qobject_cast<BookCard*>(target))
            target = target->parentWidget();
        cardUnderTheSecondPress = target != nullptr;
    });
    // Even with a card under it, the second press of the double click opens no detail page, and
    // the list stays open.
    EXPECT_TRUE(cardUnderTheSecondPress);
    EXPECT_TRUE(shelf().isSeeAllMode.value());
    EXPECT_EQ(nav.stack(), (QStringList{"/start", "/home"})) << "no detail page opened";

    // A double click on a card opens its page once.
    QTest::mouseDClick(app.root.windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_NE(qobject_cast<BookDetailPage*>(nav.currentPage()), nullptr);
    EXPECT_EQ(nav.stack().size(), 3);
}

// Both strips scroll sideways with more cards than fit, and their scroll bar takes no height from
// the cards: each card is as high as its strip less the room the strip keeps above and below it
// (best sellers 8 px below, digital books 6 px above and nothing below), and its sample button
// ends clear of the card's rounded bottom edge. The bar lies over the strip's bottom edge, shows
// while the pointer is over the strip, and scrolls it.
TEST_F(ShelfPageTest, theStripsScrollBarTakesNoHeightFromTheirCards) {
    // Worked numbers: at 1280 px the best-seller strip is 370 high with 362 px cards, which is 8
    // px below. The digital strip is 290 high with 284 px cards, which is 6 px above. At 600 px
    // the same rules give 290/282 and 240/234.
    struct Case {
        QSize window;
        int bestStrip, bestCard, digitalStrip, digitalCard;
    };
    const Case cases[] = {{{1280, 720}, 370, 362, 290, 284}, {{600, 720}, 290, 282, 240, 234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"), c.window);
        shelf().bestSellers.set(books(20, "BS"));
        shelf().digitalBooks.set(books(20, "DB"));
        settle();
        ASSERT_NE(page->digitalStrip(), nullptr);
        auto* best = qobject_cast<BookCardStrip*>(page->bestSellerStrip());
        // The digital shelf holds its strip inside a wrapper. scrollArea() is the strip itself,
        // which is measured like the best-seller one.
        BookCardStrip* digital = page->digitalStrip()->scrollArea();
        ASSERT_NE(best, nullptr);
        ASSERT_NE(digital, nullptr);
        const struct {
            const char* name;
            BookCardStrip* strip;
            int stripHeight, cardHeight;
        } strips[] = {{"best sellers", best, c.bestStrip, c.bestCard},
                      {"digital books", digital, c.digitalStrip, c.digitalCard}};
        for (const auto& one : strips) {
            SCOPED_TRACE(one.name);
            BookCardStrip* strip = one.strip;
            EXPECT_EQ(strip->height(), one.stripHeight);
            // A positive maximum means the cards are wider than the viewport, which the bar checks
            // below need.
            ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0) << "more cards than fit";
            // The viewport as high as the whole strip shows that the native horizontal bar takes
            // no room.
            EXPECT_EQ(strip->viewport()->height(), one.stripHeight);
            ASSERT_NE(strip->builtCard(0), nullptr);
            for (int i = 0; i < strip->cardCount(); ++i) {
                BookCard* card = strip->builtCard(i);
                // Cards not yet built are skipped. Only built ones have a height to check.
                if (!card)
                    continue;
                SCOPED_TRACE(i);
                EXPECT_EQ(card->height(), one.cardHeight);
                // bottom() + 1 is the button's exclusive bottom edge. At 362 px it must end at or
                // above 354.
                EXPECT_LE(card->sampleButton()->geometry().bottom() + 1, card->height() - 8)
                    << "the sample button is whole and clear of the rounded bottom edge";
            }

            QScrollBar* bar = strip->overlayScrollBar();
            ASSERT_NE(bar, nullptr);
            EXPECT_FALSE(bar->isVisible()) << "no bar while the pointer is elsewhere";
            // A synthetic enter event is sent straight to the strip, with no real pointer
            // movement.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(strip, &enter);
            EXPECT_TRUE(bar->isVisible());
            // The bar spans the strip's full width along its bottom edge: its top is the strip
            // height less kOverlayBarHeight.
            EXPECT_EQ(bar->geometry(), QRect(0, one.stripHeight - BookCardStrip::kOverlayBarHeight,
                                             strip->width(), BookCardStrip::kOverlayBarHeight));
            EXPECT_EQ(strip->viewport()->height(), one.stripHeight) << "the bar lies over the strip";
            // Driving the overlay bar must move the strip's own horizontal scroll bar to its end.
            bar->setValue(bar->maximum());
            EXPECT_EQ(strip->horizontalScrollBar()->value(), strip->horizontalScrollBar()->maximum());
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(strip, &leave);
            EXPECT_FALSE(bar->isVisible());
        }
    }
}

TEST_F(ShelfPageTest, aWindowWiderThan600GetsTheWideMeasures) {
    struct Case {
        int width;
        bool wide;
    };
    // The boundary is strict: 601 px is wide and 600 px is narrow.
    const Case cases[] = {{1280, true}, {601, true}, {600, false}, {400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"), QSize(c.width, 720));
        shelf().allCourses.set(books(6));
        shelf().bestSellers.set(books(3, "BS"));
        // With no digital books the digital strip still keeps a box of its own height, which is
        // checked below.
        shelf().digitalBooks.set({});
        EXPECT_EQ(page->isWide(), c.wide);
        ASSERT_NE(page->catalogueGrid(), nullptr);
        EXPECT_EQ(page->catalogueGrid()->columns(), c.wide ? 4 : 2);
        // Cells 0.52 as wide as high.
        const QSizeF cell = page->catalogueGrid()->cellSize(page->catalogueGrid()->width());
        EXPECT_NEAR(cell.width() / cell.height(), 0.52, 1e-9);
        ASSERT_EQ(page->bestSellerCards().size(), 3);
        auto* card = qobject_cast<BookCard*>(page->bestSellerCards().first());
        ASSERT_NE(card, nullptr);
        // Best-seller cards get an explicit width, 180 px wide or 140 px narrow, unlike the
        // catalogue's cards below.
        EXPECT_DOUBLE_EQ(card->cardWidth(), c.wide ? 180 : 140);
        EXPECT_TRUE(card->options().isHot);
        EXPECT_FALSE(card->options().showBookmark);
        EXPECT_EQ(page->bestSellerStrip()->height(), c.wide ? 370 : 290);
        ASSERT_NE(page->digitalStrip(), nullptr);
        // The empty digital strip's box is 380/240, taller than the filled best-seller strip's
        // 370/290.
        EXPECT_EQ(page->digitalStrip()->height(), c.wide ? 380 : 240) << "the empty strip's box";
        ASSERT_NE(page->banner(), nullptr);
        // pageHeight is a static measure taken from the wide flag alone, 260 or 145 px.
        EXPECT_EQ(BannerSlider::pageHeight(page->isWide()), c.wide ? 260 : 145);
        // The catalogue's cards: bookmark, no badge, no card width of their own.
        EXPECT_TRUE(page->catalogueGrid()->card(0)->options().showBookmark);
        EXPECT_FALSE(page->catalogueGrid()->card(0)->options().cardWidth.has_value());

        // An empty best-seller list shows an empty label as high as the empty digital box,
        // 380/240.
        shelf().bestSellers.set({});
        ASSERT_NE(page->bestSellerEmpty(), nullptr);
        EXPECT_EQ(page->bestSellerEmpty()->text(), QStringLiteral("ไม่มีข้อมูลหนังสือ"));
        EXPECT_EQ(page->bestSellerEmpty()->height(), c.wide ? 380 : 240);
        // The loading box is 20 px taller than the empty label, 400/260. Only one section is
        // loading, so exactly one box exists.
        shelf().isLoadingBestSellers.set(true);
        ASSERT_EQ(page->loadingBoxes().size(), 1);
        EXPECT_EQ(page->loadingBoxes().first()->height(), c.wide ? 400 : 260);
        // Reset so the next case does not start in the loading state.
        shelf().isLoadingBestSellers.set(false);
    }
}

TEST_F(ShelfPageTest, theSearchBoxSearchesTrimmedTextAndItsTrailingIconClears) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    page->searchField()->setText(QStringLiteral("   "));
    // setText alone copies the raw, untrimmed text into the controller. Searching happens only on
    // Return.
    EXPECT_EQ(shelf().homeSearchController.value(), QStringLiteral("   "));
    // Text that trims to nothing starts no search.
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    EXPECT_FALSE(shelf().isSearchMode.value()) << "blanks do not search";

    page->searchField()->setText(QStringLiteral("  abc "));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    EXPECT_TRUE(shelf().isSearchMode.value());
    EXPECT_EQ(page->mode(), ShelfPage::Mode::Search);

    // The trailing icon clears all three: the field, the controller's copy of it and the search
    // text.
    page->trailingButton()->click();
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_TRUE(shelf().homeSearchController.value().isEmpty());
    EXPECT_TRUE(shelf().homeSearchText.value().isEmpty());
}

TEST_F(ShelfPageTest, theSuggestionPanelShowsWhileFocusedWithTextAndLeadsToTheDetailPage) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    SearchSuggestions* panel = page->suggestions();
    shelf().isSearchFocused.set(true);
    // Focus with blank text keeps the panel hidden.
    shelf().homeSearchText.set(QStringLiteral("   "));
    EXPECT_TRUE(panel->isHidden()) << "blanks never open the panel";

    // Searching with no results yet shows the progress ring and a status line.
    shelf().isSearching.set(true);
    shelf().searchResults.set({});
    // The surrounding spaces are trimmed before the text is quoted in the panel's search line.
    shelf().homeSearchText.set(QStringLiteral(" abc "));
    ASSERT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->searchLineText(), QStringLiteral("ค้นหา... \"abc\""));
    EXPECT_TRUE(panel->showsProgress());
    EXPECT_EQ(panel->statusText(), QStringLiteral("กำลังค้นหา..."));

    QList<QJsonObject> results = books(7, "SR");
    // The nested object under q58t040 is expected to give result 0 the publisher it shows. Result
    // 2's f04 gets 400 characters so its line must be cut.
    results[0].insert("q58t040", QJsonObject{{"f04", "Quill House"}});
    results[2].insert("f04", QString(400, QLatin1Char('w')));
    shelf().isSearching.set(false);
    shelf().searchResults.set(results);
    EXPECT_FALSE(panel->showsProgress());
    EXPECT_TRUE(panel->statusText().isEmpty());
    EXPECT_EQ(panel->headingText(), QStringLiteral("แนะนำสอดคล้องกับ \"abc\""));
    // Seven results come in, but the panel shows five lines.
    ASSERT_EQ(panel->resultCount(), 5);
    // Five lines of at least 30 px each; the card grows to fit them but stays within kMaxHeight.
    EXPECT_GT(panel->card()->height(), 5 * 30) << "the card holds its lines";
    EXPECT_LE(panel->card()->height(), SearchSuggestions::kMaxHeight);
    EXPECT_EQ(panel->resultPublisher(0), QStringLiteral("Quill House"));
    EXPECT_EQ(panel->resultPublisher(1), QStringLiteral("Brindlewick"));
    EXPECT_EQ(panel->resultTitle(1), QStringLiteral("Book SR1001"));
    // value(1) is the line's second QLabel, and it is null when there are fewer, which the ASSERT
    // catches.
    auto* longTitle = panel->resultLine(2)->findChildren<QLabel*>().value(1);
    ASSERT_NE(longTitle, nullptr);
    // The text is cut with U+2026, the horizontal ellipsis character.
    EXPECT_TRUE(longTitle->text().endsWith(QChar(0x2026))) << "cut with an ellipsis";

    QTest::mouseClick(panel->resultLine(1), Qt::LeftButton);
    auto* detail = qobject_cast<BookDetailPage*>(NavigationService::current().currentPage());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->controller().book(), results[1]);
    // Back to the home page, so the last check runs on the panel there.
    NavigationService::current().back();

    shelf().isSearchFocused.set(false);
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(ShelfPageTest, theSectionsStackWithTheirOwnGapsOnly) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    ASSERT_EQ(page->mode(), ShelfPage::Mode::Sections);
    // The banner's parent is the widget whose layout stacks the sections.
    QWidget* content = page->banner()->parentWidget();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(page->banner()->geometry().top(), 0) << "the banner opens the column";
    // Under the "interested_books" header the catalogue follows at once.
    QWidget* header = nullptr;
    // The header is the parent of the label showing the translated key. If several labels match,
    // the last one found wins.
    for (QLabel* label : content->findChildren<QLabel*>())
        if (label->text() == trKey(QStringLiteral("interested_books")))
            header = label->parentWidget();
    ASSERT_NE(header, nullptr);
    QLayout* column = content->layout();
    ASSERT_NE(column, nullptr);
    const int at = column->indexOf(header);
    ASSERT_GE(at, 0);
    ASSERT_NE(column->itemAt(at + 1), nullptr);
    // The item right after the header must be a widget, not a spacer, so no gap comes before the
    // catalogue.
    EXPECT_EQ(column->itemAt(at + 1)->spacerItem(), nullptr) << "no gap under the header";
    EXPECT_NE(column->itemAt(at + 1)->widget(), nullptr);
}

TEST_F(ShelfPageTest, aSuggestionCardTallerThanItsLimitScrollsToItsLastResult) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    SearchSuggestions* panel = page->suggestions();
    // Lines as tall as large Thai text makes them.
    panel->setStyleSheet(QStringLiteral("QLabel { font-size: 34px; }"));
    shelf().isSearchFocused.set(true);
    shelf().isSearching.set(false);
    shelf().searchResults.set(books(5, "SR"));
    shelf().homeSearchText.set(QStringLiteral("abc"));
    ASSERT_FALSE(panel->isHidden());
    ASSERT_EQ(panel->resultCount(), 5);
    // The card stops at kMaxHeight, and the rest of the lines scroll inside it.
    EXPECT_EQ(panel->card()->height(), SearchSuggestions::kMaxHeight);
    QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the rest of the list scrolls";
    QWidget* last = panel->resultLine(4);
    const auto topInCard = [&] { return last->mapTo(panel->card(), QPoint(0, 0)).y(); };
    // Before scrolling, the last line starts at or below the card's bottom, out of view.
    EXPECT_GE(topInCard(), panel->card()->height()) << "the last result starts below the card";
    // A negative angle delta scrolls down. 1200 is ten wheel notches of 120, more than the
    // overflow needs.
    QWheelEvent wheel(QPointF(20, 20), panel->scrollArea()->viewport()->mapToGlobal(QPointF(20, 20)), {},
                      QPoint(0, -1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel->scrollArea()->viewport(), &wheel);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last line's bottom must end within the card once scrolled to the end.
    EXPECT_LT(topInCard() + last->height(), panel->card()->height() + 1) << "scrolled into the card";
}

TEST_F(ShelfPageTest, theLanguageButtonSwitchesAndThePageFollows) {
    ShelfPage* page = open<ShelfPage>(QStringLiteral("/home"));
    EXPECT_EQ(page->languageButton()->text(), "TH");
    page->languageButton()->click();
    // The language change does not complete at once, so the loop spins until the controller
    // reports English.
    ASSERT_TRUE(
        test::spinUntil([] { return registered<LocalizationController>().currentLanguage.value() == "en"; }));
    EXPECT_EQ(page->languageButton()->text(), "EN");
    EXPECT_EQ(page->searchField()->placeholderText(), "Search");
    ASSERT_NE(page->seeAllLink(0), nullptr);
    EXPECT_EQ(page->seeAllLink(0)->text(), "See All");
}

TEST_F(ShelfPageTest, gridCardsAreBuiltAsTheyComeNearTheViewportAndOnlyThenAskForTheirCovers) {
    ShelfPage* page = searchResultsPage(300);
    BookGrid* grid = page->resultsGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cardCount(), 300);
    // The grid reserves the height of all 300 cards, even though only a few are built.
    EXPECT_EQ(grid->height(), grid->heightFor(grid->width())) << "laid out in full all the same";
    ASSERT_NE(grid->builtCard(0), nullptr) << "the first row is in view";
    // A cover state other than Empty means the built card has already asked for its image.
    EXPECT_NE(grid->builtCard(0)->cover()->state(), NetworkImageWidget::State::Empty);
    EXPECT_EQ(grid->builtCard(299), nullptr) << "the last row is far below";
    // At most four rows are built, all near the top of the viewport.
    EXPECT_LE(grid->builtCount(), 4 * grid->columns()) << "only the rows near the viewport";

    // The scroll bar dragged to the end: the last rows come into view, the middle was passed over.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    QPointer<BookCard> first = grid->builtCard(0);
    // Jumping straight to the end means the middle rows never come near the viewport.
    bar->setValue(bar->maximum());
    settle();
    BookCard* last = grid->builtCard(299);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->title(), QStringLiteral("Book SR1299"));
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(last->cover()->url(), QUrl(last->coverUrl()));
    EXPECT_NE(last->cover()->state(), NetworkImageWidget::State::Empty) << "its cover was asked for";
    const QSizeF cell = grid->cellSize(grid->width());
    // Worked number: 300 cards in four columns make 75 rows, so card 299 sits in row 74, at 74 ×
    // (cell height + 20 px gap).
    EXPECT_EQ(last->geometry().top(), qRound(74 * (cell.height() + 20))) << "in its own cell";
    // Card 150 is in the middle rows that were passed over, so it was never built.
    EXPECT_EQ(grid->builtCard(150), nullptr);
    EXPECT_EQ(grid->builtCard(0), first.data()) << "built cards stay";

    // A wheel turn back up builds the rows it reaches.
    const int before = grid->builtCount();
    // A positive angle delta scrolls back up by ten notches from the end.
    QWheelEvent wheel(QPointF(20, 20), page->scrollArea()->viewport()->mapToGlobal(QPointF(20, 20)), {},
                      QPoint(0, 1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->scrollArea()->viewport(), &wheel);
    ASSERT_LT(bar->value(), bar->maximum());
    settle();
    EXPECT_GT(grid->builtCount(), before);
    // Every built card lies in the rows the viewport came near: at the top or the last few.
    for (int i = 0; i < grid->cardCount(); ++i) {
        if (grid->builtCard(i)) {
            // With four columns this allows indices below 16 or from 260 up: the top rows, or the
            // last ten rows reached by the jump and the wheel.
            EXPECT_TRUE(i < 4 * grid->columns() || i >= 300 - 10 * grid->columns()) << i;
        }
    }
}

TEST_F(ShelfPageTest, loadMoreAppendsToTheGridKeepingItsCardsAndTheScrollPosition) {
    ShelfPage* page = searchResultsPage(30);
    BookGrid* grid = page->resultsGrid();
    ASSERT_NE(grid, nullptr);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // The view stops 400 px short of the end, so an offset that merely clamped to the maximum
    // would not pass for a kept position.
    bar->setValue(bar->maximum() - 400);
    settle();
    const int offset = bar->value();
    const QList<QPointer<BookCard>> before = builtCards(*grid);
    // At least one built card is needed, so the identity checks below compare something.
    ASSERT_GT(before.size() - before.count(nullptr), 0);

    // The ring under the grid shows while the next page loads.
    shelf().isLoadingMoreSearch.set(true);
    ASSERT_NE(page->loadMoreRing(), nullptr);
    EXPECT_FALSE(page->loadMoreRing()->isHidden()) << "the ring under the grid while the page loads";
    QList<QJsonObject> more;
    for (int i = 30; i < 60; ++i)
        more << book("SR" + QString::number(1000 + i));
    // The list is appended in place, keeping the first 30 entries. The grid is expected to grow
    // rather than be rebuilt.
    shelf().searchResults.update([&](QList<QJsonObject>& list) { list.append(more); });
    shelf().isLoadingMoreSearch.set(false);
    settle();

    EXPECT_EQ(page->resultsGrid(), grid) << "the same grid, grown";
    ASSERT_EQ(grid->cardCount(), 60);
    for (int i = 0; i < before.size(); ++i) {
        if (before[i]) {
            // The QPointer snapshot shows that each card built before the append is the same
            // object, not a new one at the same index.
            EXPECT_EQ(grid->builtCard(i), before[i].data()) << "card " << i << " is the same object";
        }
    }
    // Growth below the viewport leaves the scroll offset exactly where it was.
    EXPECT_EQ(bar->value(), offset) << "the reader stays where they were";
    // After loading the ring may be deleted or merely hidden; either passes.
    EXPECT_TRUE(!page->loadMoreRing() || page->loadMoreRing()->isHidden());
    for (const int i : {0, 29, 30, 59})
        EXPECT_EQ(grid->card(i)->title(), "Book SR" + QString::number(1000 + i))
            << "in the order of the results";
    EXPECT_EQ(grid->height(), grid->heightFor(grid->width()));

    // A new search is no continuation: its results replace the grid's.
    shelf().searchResults.set(books(5, "NX"));
    settle();
    ASSERT_NE(page->resultsGrid(), nullptr);
    ASSERT_EQ(page->resultsGrid()->cardCount(), 5);
    EXPECT_EQ(page->resultsGrid()->card(0)->title(), QStringLiteral("Book NX1000"));
}

TEST_F(ShelfPageTest, aLanguageSwitchKeepsTheGridsCardsAndTheCardsBuiltLaterFollowIt) {
    ShelfPage* page = searchResultsPage(300);
    BookGrid* grid = page->resultsGrid();
    ASSERT_NE(grid, nullptr);
    const QList<QPointer<BookCard>> before = builtCards(*grid);
    ASSERT_NE(before.value(0), nullptr);

    // await waits until the language switch has completed, before the page is checked.
    test::await(registered<LocalizationController>().changeLanguage(QStringLiteral("en")));
    settle();
    EXPECT_EQ(page->resultsGrid(), grid);
    for (int i = 0; i < before.size(); ++i) {
        if (before[i]) {
            EXPECT_EQ(grid->builtCard(i), before[i].data()) << i;
        }
    }
    ASSERT_NE(page->modeTitle(), nullptr);
    // searchResultsPage never sets the search text, so the English title shows empty quotes.
    EXPECT_EQ(page->modeTitle()->text(), QStringLiteral("Search \"\""));
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    ASSERT_NE(grid->builtCard(299), nullptr);
    // The cards' own texts are the product's fixed ones, in every language, on the cards kept and
    // on those built since.
    EXPECT_EQ(grid->builtCard(299)->title(), QStringLiteral("Book SR1299"));
    for (int i = 0; i < grid->cardCount(); ++i) {
        if (BookCard* card = grid->builtCard(i)) {
            // The sample button keeps its Thai text in English mode, both on cards built before
            // the switch and on cards built since.
            EXPECT_EQ(card->sampleButton()->text(), QStringLiteral("ตัวอย่างหนังสือ")) << i;
        }
    }

    // Back in the sections, the texts of the page follow the next switch.
    shelf().isSearchMode.set(false);
    shelf().bestSellers.set({});
    shelf().digitalBooks.set({});
    settle();
    ASSERT_NE(page->bestSellerEmpty(), nullptr);
    EXPECT_EQ(page->bestSellerEmpty()->text(), QStringLiteral("No data found"));
    test::await(registered<LocalizationController>().changeLanguage(QStringLiteral("th")));
    settle();
    ASSERT_NE(page->bestSellerEmpty(), nullptr);
    EXPECT_EQ(page->bestSellerEmpty()->text(), QStringLiteral("ไม่มีข้อมูลหนังสือ"));
    ASSERT_NE(page->digitalStrip(), nullptr);
    ASSERT_NE(page->digitalStrip()->emptyLabel(), nullptr);
    EXPECT_EQ(page->digitalStrip()->emptyLabel()->text(), QStringLiteral("ไม่มีข้อมูลหนังสือ"));
    ASSERT_NE(page->seeAllLink(0), nullptr);
    EXPECT_EQ(page->seeAllLink(0)->text(), QStringLiteral("ดูทั้งหมด"));
    QStringList titles;
    // Only labels named sectionTitle are gathered, so the card texts do not count.
    for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
        titles << label->text();
    EXPECT_TRUE(titles.contains(trKey(QStringLiteral("interested_books"))))
        << titles.join(", ").toStdString();
    // No section title is left in English after switching back.
    EXPECT_FALSE(titles.contains(QStringLiteral("Interested Books"))) << "no English title left";
}

TEST_F(ShelfPageTest, aLanguageSwitchWhileALeftShelfScreenAwaitsDeletionTouchesNoController) {
    for (const char* route : {"/home", "/shelf", "/digital_shelf"}) {
        SCOPED_TRACE(route);
        NavigationService& nav = NavigationService::current();
        // Each route starts from a stack holding only /start.
        nav.offAllNamed(QStringLiteral("/start"));
        nav.toNamed(QString::fromLatin1(route));
        QPointer<QWidget> page = nav.currentPage();
        // The shelf controller is registered while a shelf route is open.
        ASSERT_TRUE(Registry::instance().isRegistered<ShelfController>());
        nav.offAllNamed(QStringLiteral("/start"));
        // Leaving the route releases the controller at once, but the page widget lives on until
        // deferred deletion runs.
        ASSERT_FALSE(Registry::instance().isRegistered<ShelfController>()) << "released with its route";
        ASSERT_FALSE(page.isNull()) << "the page itself goes a turn later";
        // The other language is picked, so the switch is a real change that reaches the page still
        // awaiting deletion.
        const QString next = registered<LocalizationController>().currentLanguage.value() == "th"
                                 ? QStringLiteral("en")
                                 : QStringLiteral("th");
        test::await(registered<LocalizationController>().changeLanguage(next));
        // The pending page is deleted only after the switch, and it must be gone afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(page.isNull());
    }
}

} // namespace
} // namespace lumaret
