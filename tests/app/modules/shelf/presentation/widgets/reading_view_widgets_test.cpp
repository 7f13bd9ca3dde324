// The reading view's controls on their own: the badges of a page, the top bar of a locked book,
// the menu button's pill, the thumbnail strip's lazy thumbnails and frames, the auto-flip panel.
#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/annotation_icons.h"
#include "modules/shelf/presentation/widgets/auto_flip_panel.h"
#include "modules/shelf/presentation/widgets/reader_icons.h"
#include "modules/shelf/presentation/widgets/reader_menu_button.h"
#include "modules/shelf/presentation/widgets/reader_page_badges.h"
#include "modules/shelf/presentation/widgets/reader_top_bar.h"
#include "modules/shelf/presentation/widgets/reading_view_icons.h"
#include "modules/shelf/presentation/widgets/thumbnail_strip.h"

#include "tests/app/modules/shelf/presentation/reader_services.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using Kind = ReaderPageBadges::Kind;

// Builds a media section with only its name and mode set; the badge cases differ by mode alone.
MediaSection section(const QString& name, const QString& mode) {
    MediaSection s;
    s.name = name;
    s.mode = mode;
    return s;
}

// A reader controller over a book coded BG1, with reader services pointed at a closed loopback
// port. services is declared first, so it is constructed before the controller.
class ReaderBadgesTest : public ::testing::Test {
protected:
    test::ReaderServices services{QStringLiteral("http://127.0.0.1:9")};
    BookReaderController reader{BookRecord(QJsonObject{{"f10", "BG1"}, {"f04", "Badges"}})};
};

// Bookmarks sit on pages 1 and 3. Notes sit on pages 1 and 2, with an empty list on page 4. Media
// sits on pages 1, 2 and 5, and only pages 1 and 2 hold an AUTOPLAY section.
TEST_F(ReaderBadgesTest, badgesOfAPageInTheirOrder) {
    reader.bookmarkedPages.set({1, 3});
    NoteRow note;
    reader.pageNotes.set({{1, {note}}, {2, {note}}, {4, {}}});
    reader.pageMedia.set({{1, {section("a1", "AUTOPLAY")}},
                          {2, {section("s1", "SOUND"), section("a2", "AUTOPLAY")}},
                          {5, {section("s1", "SOUND"), section("v1", "VOICE")}}});
    struct Case {
        int page;
        bool digital;
        QList<Kind> badges;
    };
    // Badges come in the order bookmark, note, sound. On a digital book, page 1 loses its sound
    // badge.
    const QList<Case> cases{
        {0, false, {}},
        {1, false, {Kind::Bookmark, Kind::Note, Kind::Sound}},
        {1, true, {Kind::Bookmark, Kind::Note}},
        {2, false, {Kind::Note, Kind::Sound}},
        {3, false, {Kind::Bookmark}},
        // An empty list of notes is no note; sound without an autoplay area is no sound badge.
        {4, false, {}},
        {5, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReaderPageBadges::of(reader, c.page, c.digital), c.badges)
            << "page " << c.page << " digital " << c.digital;
}

TEST_F(ReaderBadgesTest, theBadgesPaintInTheirColoursFromTheRight) {
    QImage image(100, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    ReaderPageBadges::paint(p, image.rect(), {Kind::Bookmark, Kind::Note});
    p.end();
    // One badge's square is its icon plus padding on both sides. Badges are laid out from the
    // right and centred on row 15, so each probe sits 2 px inside a badge's right edge and 2 px
    // below its top.
    const int side = ReaderPageBadges::kIconSize + 2 * ReaderPageBadges::kPadding;
    // The note is the last one, flush right; the bookmark stands before it.
    EXPECT_EQ(image.pixelColor(100 - 2, 15 - side / 2 + 2), ReaderPageBadges::colour(Kind::Note));
    // The bookmark is one square and one gap further left.
    EXPECT_EQ(image.pixelColor(100 - side - ReaderPageBadges::kGap - 2, 15 - side / 2 + 2),
              ReaderPageBadges::colour(Kind::Bookmark));
    EXPECT_EQ(image.pixelColor(10, 15), QColor(Qt::white)) << "nothing left of the badges";
}

TEST(ReaderTopBarTest, aLockedBookHasOnlyTheVideoAndAutoFlipActions) {
    // The second argument marks the book as locked.
    ReaderTopBar open(QStringLiteral("Title"), false);
    ReaderTopBar locked(QStringLiteral("Title"), true);
    EXPECT_NE(open.noteButton(), nullptr);
    EXPECT_NE(open.sideMenuButton(), nullptr);
    EXPECT_NE(open.bookmarkButton(), nullptr);
    EXPECT_EQ(locked.noteButton(), nullptr);
    EXPECT_EQ(locked.sideMenuButton(), nullptr);
    EXPECT_EQ(locked.bookmarkButton(), nullptr);
    EXPECT_EQ(locked.videoAutoplayButton()->toolTip(), QStringLiteral("เล่นวิดีโออัตโนมัติ"));
    EXPECT_EQ(locked.autoFlipButton()->toolTip(), QStringLiteral("เลื่อนหน้าอัตโนมัติ"));
    // On an open book the bookmark button emits bookmarkPressed once per click.
    QSignalSpy pressed(&open, &ReaderTopBar::bookmarkPressed);
    open.bookmarkButton()->click();
    EXPECT_EQ(pressed.count(), 1);
}

TEST(ReaderTopBarTest, theActionsShrinkTogetherOnANarrowBar) {
    QWidget window;
    window.resize(1280, 100);
    // Owned by the window and deleted with it.
    auto& bar = *new ReaderTopBar(QStringLiteral("Title"), false, &window);
    window.show();
    bar.resize(1280, ReaderTopBar::kHeight);
    EXPECT_EQ(bar.bookmarkButton()->width(), 44);
    // At 240 px the bookmark button narrows below its full 44 px, and the video autoplay button
    // narrows with it to the same width.
    bar.resize(240, ReaderTopBar::kHeight);
    EXPECT_LT(bar.bookmarkButton()->width(), 44);
    EXPECT_EQ(bar.videoAutoplayButton()->width(), bar.bookmarkButton()->width());
}

TEST(ReaderMenuButtonTest, thePillShowsOnlyWithBadgesAndTheButtonTakesTapsOnlyWhenShown) {
    ReaderMenuButton button;
    EXPECT_FALSE(button.isPillVisible());
    const int bare = button.width();
    // Badges bring up the pill, which widens the button by more than 8 px.
    button.setBadges({Kind::Bookmark, Kind::Note});
    EXPECT_TRUE(button.isPillVisible());
    EXPECT_GT(button.width(), bare + 8);
    // Until first shown, the button lets mouse events pass through. Showing it sets opacity to 1
    // and makes it take taps; hiding it drops opacity to 0.
    EXPECT_TRUE(button.testAttribute(Qt::WA_TransparentForMouseEvents)) << "hidden at first";
    button.setShown(true, false);
    EXPECT_EQ(button.opacity(), 1.0);
    EXPECT_FALSE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
    button.setShown(false, false);
    EXPECT_EQ(button.opacity(), 0.0);
    EXPECT_EQ(button.button()->toolTip(), QStringLiteral("แสดงแถบเครื่องมือ"));
}

TEST(ThumbnailStripTest, makesOnlyTheThumbnailsInViewAndFramesThePageBeingRead) {
    int made = 0;
    // 1000 pages. The factory counts each page widget it makes, and the badge function gives page
    // 7 a note.
    ThumbnailStrip strip(
        1000,
        [&made](int) {
            ++made;
            return new QWidget;
        },
        [](int page) { return page == 7 ? QList<Kind>{Kind::Note} : QList<Kind>{}; });
    strip.resize(900, ThumbnailStrip::kHeight);
    strip.show();
    // The thumbnails at least partly inside 900 px, plus kKeep on each side, bound how many exist
    // at once.
    const int perView = 900 / ThumbnailStrip::kItemWidth + 1;
    EXPECT_LE(strip.liveCount(), perView + 2 * ThumbnailStrip::kKeep);
    // The factory has been called once per live thumbnail so far.
    EXPECT_EQ(made, strip.liveCount());
    ASSERT_NE(strip.thumbnail(0), nullptr);
    EXPECT_TRUE(strip.thumbnail(0)->isCurrent());
    EXPECT_EQ(strip.thumbnail(7)->badges(), QList<Kind>{Kind::Note});
    EXPECT_EQ(strip.thumbnail(999), nullptr);

    // The current-page frame moves from page 0 to page 3.
    strip.setReadingPage(3);
    EXPECT_FALSE(strip.thumbnail(0)->isCurrent());
    EXPECT_TRUE(strip.thumbnail(3)->isCurrent());

    // Scrolling near the end drops the thumbnails left far behind, page 0 among them, and keeps
    // the same bound.
    strip.scrollToPage(990);
    EXPECT_EQ(strip.thumbnail(0), nullptr) << "far thumbnails are dropped";
    ASSERT_NE(strip.thumbnail(999), nullptr);
    EXPECT_LE(strip.liveCount(), perView + 2 * ThumbnailStrip::kKeep);

    QSignalSpy tapped(&strip, &ThumbnailStrip::pageTapped);
    // A tap on a thumbnail reports its page number.
    QTest::mouseClick(strip.thumbnail(995), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped.first().first().toInt(), 995);
}

TEST(ThumbnailStripTest, heldImagesAreMadeOnlyOnReleaseForTheThumbnailsThatExistThenAsTheyCome) {
    QHash<int, int> made;
    ThumbnailStrip strip(1000,
                         [&made](int page) {
                             ++made[page];
                             return new QWidget;
                         },
                         {});
    // Images are held before the first show, so the thumbnails are built without page images.
    strip.holdImages();
    strip.resize(900, ThumbnailStrip::kHeight);
    strip.show();
    ASSERT_GT(strip.liveCount(), 0);
    EXPECT_TRUE(made.isEmpty()) << "no page image while held";
    ASSERT_NE(strip.thumbnail(0), nullptr);
    EXPECT_EQ(strip.thumbnail(0)->image(), nullptr);

    // The second release makes nothing more: each page that has a thumbnail gets exactly one
    // image.
    strip.releaseImages();
    strip.releaseImages();
    EXPECT_EQ(made.size(), strip.liveCount());
    for (auto it = made.begin(); it != made.end(); ++it) {
        EXPECT_EQ(it.value(), 1) << "page " << it.key();
        ReaderThumbnail* thumb = strip.thumbnail(it.key());
        ASSERT_NE(thumb, nullptr);
        ASSERT_NE(thumb->image(), nullptr);
        EXPECT_TRUE(thumb->image()->isVisible());
        // Each image fills its thumbnail, inset by 7 px on every side.
        EXPECT_EQ(thumb->image()->geometry(), thumb->rect().adjusted(7, 7, -7, -7));
    }
    // Once images are released, thumbnails that come into view get their image at once, made a
    // single time.
    strip.scrollToPage(500);
    ASSERT_NE(strip.thumbnail(500), nullptr);
    EXPECT_NE(strip.thumbnail(500)->image(), nullptr);
    EXPECT_EQ(made.value(500), 1);
}

TEST(ReaderIconsTest, eachIconIsDrawnOncePerNameColourAndSize) {
    using Make = QIcon (*)(const QString&, const QColor&, int);
    // All three icon sets share one signature, so each one runs through the same checks.
    const struct {
        Make make;
        const char* name;
    } sets[] = {{&ReaderIcons::make, "broken_image"},
                {&ReadingViewIcons::make, "videocam"},
                {&AnnotationIcons::make, "close"}};
    for (const auto& set : sets) {
        const QString name = QString::fromLatin1(set.name);
        const QIcon first = set.make(name, Qt::red, 24);
        ASSERT_FALSE(first.isNull()) << set.name;
        // A repeat request returns the cached icon; another colour or size is drawn anew.
        EXPECT_EQ(set.make(name, Qt::red, 24).cacheKey(), first.cacheKey()) << set.name << ": drawn again";
        EXPECT_NE(set.make(name, Qt::blue, 24).cacheKey(), first.cacheKey()) << set.name;
        EXPECT_NE(set.make(name, Qt::red, 48).cacheKey(), first.cacheKey()) << set.name;
        const QImage red = first.pixmap(24, 24).toImage();
        const QImage blue = set.make(name, Qt::blue, 24).pixmap(24, 24).toImage();
        // The red and blue drawings differ in their pixels, so the cache does not hand out one
        // colour's drawing for another.
        EXPECT_NE(red, blue) << set.name << ": each colour keeps its own drawing";
    }
}

TEST(AutoFlipPanelTest, theSwitchReportsTheUserOnlyAndCloseAsks) {
    AutoFlipPanel panel;
    QSignalSpy toggled(&panel, &AutoFlipPanel::autoFlipToggled);
    QSignalSpy closing(&panel, &AutoFlipPanel::closeRequested);
    panel.setAutoFlipEnabled(true);
    EXPECT_TRUE(panel.isAutoFlipEnabled());
    EXPECT_EQ(toggled.count(), 0) << "showing the state is not a change by the user";
    // A click on the switch while it is on reports the new state, off.
    panel.autoFlipSwitch()->click();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.first().first().toBool());
    // Close emits closeRequested once.
    panel.closeButton()->click();
    EXPECT_EQ(closing.count(), 1);
}

} // namespace
} // namespace lumaret
