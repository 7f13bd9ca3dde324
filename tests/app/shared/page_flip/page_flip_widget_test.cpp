// The page-flip view as a widget: which pages exist as widgets, drags from the mouse and from
// touches, the pictures a turn paints from, and the top page being live again after a turn.
#include "core/utils/landscape_lock.h"
#include "platform/async/fake_clock.h"
#include "shared/widgets/page_flip/page_flip_widget.h"
#include "shared/widgets/page_flip/src/effects/page_flip_effect.h"
#include "shared/widgets/page_flip/src/turn_controller.h"

#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lumaret {
namespace {

using namespace std::chrono_literals;

// A page that counts how many of its kind are alive and paints its own colour.
class CountedPage : public QWidget {
public:
    // Each page counts itself in alive for its whole lifetime and carries a button whose clicks
    // add to taps, so tests can see whether touches reach the page's own children.
    explicit CountedPage(int index) : _index(index) {
        ++alive;
        button = new QPushButton(QStringLiteral("play"), this);
        button->setGeometry(20, 20, 80, 30);
        connect(button, &QPushButton::clicked, this, [] { ++taps; });
    }
    ~CountedPage() override { --alive; }
    int index() const { return _index; }
    // Hue steps 47 degrees per index modulo 360, so neighbouring pages differ clearly: page 0 has
    // hue 0, page 1 hue 47.
    static QColor colour(int index) { return QColor::fromHsv((index * 47) % 360, 200, 220); }

    // alive counts pages in existence, made counts page factory calls (the end page is not
    // counted), and taps counts button clicks on any page; SetUp resets all three.
    static inline int alive = 0;
    static inline int made = 0;
    static inline int taps = 0;
    QPushButton* button = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour(_index));
    }

private:
    int _index;
};

// Within a couple of levels: the curl's shadow lies faintly over the page beneath.
::testing::AssertionResult looksLike(QRgb pixel, const QColor& colour) {
    // Compares the red, green and blue channels only, each within 2, and ignores alpha.
    const QColor c = QColor::fromRgba(pixel);
    if (std::abs(c.red() - colour.red()) <= 2 && std::abs(c.green() - colour.green()) <= 2 &&
        std::abs(c.blue() - colour.blue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << c.name().toStdString() << " is not " << colour.name().toStdString();
}

class PageFlipWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        CountedPage::alive = 0;
        CountedPage::made = 0;
        CountedPage::taps = 0;
    }
    // The lock is a static setting, so it is cleared first; the view is then deleted and the clock
    // moved so leftover animations run before the count of living pages is checked.
    void TearDown() override {
        LandscapeLock::setLandscapeLocked(false);
        _view.reset();
        _clock.advance(2s);
        EXPECT_EQ(CountedPage::alive, 0) << "the view deletes the pages it made";
    }

    // Page i is built as CountedPage(i) only when the view calls its factory; the end page gets
    // index pages.
    PageFlipWidget& make(int pages, int startIndex = 0) {
        PageFlipOptions options;
        for (int i = 0; i < pages; ++i)
            options.pages.append([i]() -> QWidget* {
                ++CountedPage::made;
                return new CountedPage(i);
            });
        options.endPage = [pages]() -> QWidget* { return new CountedPage(pages); };
        options.startIndex = startIndex;
        options.onPageFlipped = [this](int index) { _flipped.append(index); };
        _view = std::make_unique<PageFlipWidget>(std::move(options));
        // 400 pixels wide, so five percent of the width is 20 pixels.
        _view->resize(400, 300);
        _view->show();
        return *_view;
    }
    QList<int> livePages() const {
        QList<int> indexes;
        // Walks every descendant widget, not only direct children, so pages nested inside the
        // view's own layers are found.
        for (QWidget* child : _view->findChildren<QWidget*>()) {
            if (auto* page = dynamic_cast<CountedPage*>(child))
                indexes.append(page->index());
        }
        std::sort(indexes.begin(), indexes.end());
        return indexes;
    }
    // A page is shown live when its widget exists and is visible and no curl layer paints it from
    // a picture instead.
    bool showsLive(int index) const {
        QWidget* page = _view->livePage(index);
        return page && page->isVisible() && !_view->curlLayer(index);
    }
    void settle() { _clock.advance(1s); }

    FakeClock _clock;
    ScopedOverride<Clock> _useClock{_clock};
    std::unique_ptr<PageFlipWidget> _view;
    QList<int> _flipped;
};

TEST_F(PageFlipWidgetTest, OnlyTheTopPageAndTheOneBeneathAreWidgets) {
    PageFlipWidget& view = make(40);
    // A new view of 40 pages builds only page 0 and the page under it.
    EXPECT_EQ(livePages(), (QList<int>{0, 1}));
    for (int i = 0; i < 12; ++i) {
        auto next = view.nextPage();
        settle();
    }
    EXPECT_EQ(livePages(), (QList<int>{12, 13}));
    EXPECT_EQ(CountedPage::alive, 2);
    view.goToPage(30);
    settle();
    EXPECT_EQ(livePages(), (QList<int>{30, 31}));
    view.goToPage(39);
    settle();
    EXPECT_EQ(livePages(), (QList<int>{39, 40})) << "the last page lies over the end page";
    // The bound counts two at the start, one per turn and a few per jump; it fails if a jump made
    // every page it passed, as 18 pages are passed on the way to 30.
    EXPECT_LE(CountedPage::made, 2 + 12 + 2 + 1 + 2) << "pages are made only when they go live";
}

struct MouseDrag {
    int dx;
    int expectedTop;
};

class MouseDragTest : public PageFlipWidgetTest, public ::testing::WithParamInterface<MouseDrag> {};

// Presses at the centre and moves in two steps of dx/2; with a 400-pixel width, -18 is 4.5% and
// springs back, -20 is 5% and turns to page 3, and any rightward drag turns back to page 1.
TEST_P(MouseDragTest, DragWithTheMouseTurnsFromFivePercentOfTheWidth) {
    PageFlipWidget& view = make(5, 2);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(&view, QPoint(200 + GetParam().dx / 2, 150));
    QTest::mouseMove(&view, QPoint(200 + GetParam().dx, 150));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200 + GetParam().dx, 150));
    settle();
    EXPECT_EQ(view.topIndex(), GetParam().expectedTop);
    // Only a drag that leaves page 2 on top reports nothing; every other one reports once.
    EXPECT_EQ(_flipped.size(), GetParam().expectedTop == 2 ? 0 : 1);
    EXPECT_TRUE(showsLive(view.topIndex()));
}

INSTANTIATE_TEST_SUITE_P(Drags, MouseDragTest,
                         ::testing::Values(MouseDrag{-10, 2}, MouseDrag{-18, 2}, MouseDrag{-20, 3},
                                           MouseDrag{-150, 3}, MouseDrag{4, 1}, MouseDrag{150, 1}));

TEST_F(PageFlipWidgetTest, DragThatStartsOnAPageButtonStillTurnsAndATapStillTaps) {
    PageFlipWidget& view = make(5);
    auto* page = dynamic_cast<CountedPage*>(view.livePage(0));
    ASSERT_NE(page, nullptr);
    // A plain click reaches the page's button and is not taken as a drag.
    QTest::mouseClick(page->button, Qt::LeftButton);
    EXPECT_EQ(CountedPage::taps, 1);
    EXPECT_EQ(view.topIndex(), 0) << "a tap turns nothing";

    // The press starts on the button and moves 100 pixels left in button coordinates, a quarter of
    // the width, so it must reach the view as a drag even though a child took the press.
    QTest::mousePress(page->button, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(page->button, QPoint(10, 10));
    QTest::mouseMove(page->button, QPoint(-60, 10));
    QTest::mouseRelease(page->button, Qt::LeftButton, {}, QPoint(-60, 10));
    settle();
    EXPECT_EQ(view.topIndex(), 1);
    EXPECT_EQ(_flipped, QList<int>{1});
}

TEST_F(PageFlipWidgetTest, TurnPaintsTheTopPageFromOnePictureThenShowsItLive) {
    PageFlipWidget& view = make(5);
    // Pressing at 300 and moving to 200 is a forward drag of 100 pixels.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseMove(&view, QPoint(200, 150));
    PageFlipEffect* curl = view.curlLayer(0);
    ASSERT_NE(curl, nullptr) << "the turning page is painted from its picture";
    EXPECT_FALSE(view.livePage(0)->isVisible());
    const QImage picture = curl->snapshot();
    // The picture has the view's full size.
    ASSERT_EQ(picture.size(), QSize(400, 300));
    EXPECT_TRUE(looksLike(picture.pixel(200, 200), CountedPage::colour(0))) << "the picture is the page";
    EXPECT_TRUE(showsLive(1)) << "the page beneath stays live";

    QTest::mouseMove(&view, QPoint(150, 150));
    // Another move must not grab the page again: the picture's cacheKey is unchanged.
    EXPECT_EQ(view.curlLayer(0)->snapshot().cacheKey(), picture.cacheKey()) << "grabbed once";
    // The drag is now 150 pixels: 1 - 150/400 = 0.625.
    EXPECT_DOUBLE_EQ(curl->controller()->value(), 0.625);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Renders the view into a white frame to check which page shows at two points.
    frame.fill(Qt::white);
    view.render(&frame);
    EXPECT_TRUE(looksLike(frame.pixel(50, 200), CountedPage::colour(0)))
        << "left of the fold: the turning page";
    EXPECT_TRUE(looksLike(frame.pixel(380, 200), CountedPage::colour(1))) << "beyond the curl: the next page";

    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(150, 150));
    settle();
    EXPECT_EQ(view.topIndex(), 1);
    EXPECT_TRUE(showsLive(1));
    // After the turn the curl layer for page 0 is gone and page 1 is shown live.
    EXPECT_EQ(view.curlLayer(0), nullptr);
}

TEST_F(PageFlipWidgetTest, BackwardTurnCurlsThePreviousPageBackInFromItsPicture) {
    PageFlipWidget& view = make(5, 0);
    auto next = view.nextPage();
    settle();
    // 160 ms into the backward turn page 0 is curling back in from its picture.
    auto previous = view.previousPage();
    _clock.advance(160ms);
    PageFlipEffect* curl = view.curlLayer(0);
    ASSERT_NE(curl, nullptr);
    EXPECT_GT(curl->controller()->value(), 0.0);
    // The sample at (10, 290) is in the bottom-left corner, away from the button, so only the page
    // colour is expected there.
    EXPECT_TRUE(looksLike(curl->snapshot().pixel(10, 290), CountedPage::colour(0)));
    settle();
    EXPECT_EQ(view.topIndex(), 0);
    EXPECT_TRUE(showsLive(0));
    // Once page 0 is back on top its old picture has been dropped.
    EXPECT_FALSE(view.state().snapshots().contains(0)) << "a page back on top is grabbed afresh";
}

TEST_F(PageFlipWidgetTest, TopPageIsLiveAgainAfterEveryJump) {
    PageFlipWidget& view = make(20, 6);
    EXPECT_TRUE(showsLive(6)) << "a start index other than 0 shows the page live";
    view.goToPage(12);
    settle();
    EXPECT_TRUE(showsLive(12));
    view.goToPage(3);
    _clock.advance(100ms);
    ASSERT_NE(view.curlLayer(3), nullptr) << "the page coming back curls in";
    EXPECT_TRUE(looksLike(view.curlLayer(3)->snapshot().pixel(200, 200), CountedPage::colour(3)))
        << "from a picture of itself, grabbed as it went live";
    settle();
    EXPECT_TRUE(showsLive(3));
    QTest::mouseClick(dynamic_cast<CountedPage*>(view.livePage(3))->button, Qt::LeftButton);
    EXPECT_EQ(CountedPage::taps, 1) << "the live page answers taps";
    EXPECT_TRUE(_flipped.isEmpty());
}

// Each drag moves 50 pixels left, 12.5% of the width, so each turns forward; for i = 3, 10, 17,
// 24, 31 and 38 the page goes back one and forward again, so the net result is 40 forward turns.
TEST_F(PageFlipWidgetTest, PicturesStayFewAfterManyTurns) {
    PageFlipWidget& view = make(60);
    for (int i = 0; i < 40; ++i) {
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 150));
        QTest::mouseMove(&view, QPoint(250, 150));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(250, 150));
        settle();
        if (i % 7 == 3) {
            auto previous = view.previousPage();
            settle();
            auto next = view.nextPage();
            settle();
        }
    }
    EXPECT_EQ(view.topIndex(), 40);
    EXPECT_EQ(_flipped.last(), 40);
    // At most five pictures remain, each within two pages of page 40.
    EXPECT_LE(view.state().snapshots().size(), 5);
    for (auto it = view.state().snapshots().cbegin(); it != view.state().snapshots().cend(); ++it)
        EXPECT_LE(std::abs(it.key() - 40), 2);
    // Only the top page and the one under it are still alive.
    EXPECT_EQ(CountedPage::alive, 2);
}

TEST_F(PageFlipWidgetTest, SecondFingerStopsTheDragAndThePageSpringsBack) {
    PageFlipWidget& view = make(5);
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* screen = device.get();
    // Dragging one finger 60 pixels left curls page 0.
    QTest::touchEvent(&view, screen).press(0, QPoint(300, 150));
    QTest::touchEvent(&view, screen).move(0, QPoint(240, 150));
    EXPECT_LT(view.state().controller(0).value(), 1.0) << "one finger drags";
    // The first finger stays where it is while a second goes down.
    QTest::touchEvent(&view, screen).stationary(0).press(1, QPoint(100, 150));
    EXPECT_EQ(view.state().pointerCount(), 2);
    EXPECT_FALSE(view.state().isDragging());
    // Movements after the second finger do not restart the drag.
    QTest::touchEvent(&view, screen).move(0, QPoint(100, 150)).move(1, QPoint(50, 150));
    QTest::touchEvent(&view, screen).release(0, QPoint(100, 150)).release(1, QPoint(50, 150));
    settle();
    EXPECT_EQ(view.topIndex(), 0);
    EXPECT_EQ(view.state().controller(0).value(), 1.0);
    EXPECT_TRUE(showsLive(0));
    EXPECT_TRUE(_flipped.isEmpty());

    // A single-finger drag of 100 pixels afterwards turns as usual.
    QTest::touchEvent(&view, screen).press(0, QPoint(300, 150));
    QTest::touchEvent(&view, screen).move(0, QPoint(200, 150));
    QTest::touchEvent(&view, screen).release(0, QPoint(200, 150));
    settle();
    EXPECT_EQ(view.topIndex(), 1) << "a one-finger drag afterwards turns";
}

// Page 2 starts on top so a rightward wobble could also start a backward turn.
TEST_F(PageFlipWidgetTest, AOneFingerTouchThatBarelyMovesIsAClickOnWhatLiesUnderIt) {
    PageFlipWidget& view = make(5, 2);
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* screen = device.get();
    auto* page = dynamic_cast<CountedPage*>(view.livePage(2));
    ASSERT_NE(page, nullptr);
    const QPoint onButton = page->button->geometry().center();
    struct Case {
        const char* name;
        QPoint wobble; // where the finger goes before it lifts
        bool zoomed;
    };
    const Case cases[] = {
        {"still", QPoint(0, 0), false},
        {"a little to the right, which would start a backward drag", QPoint(5, 2), false},
        {"a little to the left", QPoint(-6, 0), false},
        {"on a zoomed page, where drags are off", QPoint(3, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rx<bool> zoomed(c.zoomed);
        view.setZoomSource(&zoomed);
        const int before = CountedPage::taps;
        QTest::touchEvent(&view, screen).press(0, onButton);
        QTest::touchEvent(&view, screen).move(0, onButton + c.wobble);
        QTest::touchEvent(&view, screen).release(0, onButton + c.wobble);
        settle();
        EXPECT_EQ(CountedPage::taps, before + 1) << "the button under the finger is clicked";
        EXPECT_EQ(view.topIndex(), 2) << "and no page turns";
        EXPECT_EQ(view.state().controller(2).value(), 1.0);
        // The zoom source is cleared before this case's Rx goes out of scope at the end of the
        // loop body.
        view.setZoomSource(nullptr);
    }
    EXPECT_TRUE(_flipped.isEmpty());

    // A finger that wanders further drags as before and clicks nothing.
    const int before = CountedPage::taps;
    // The first move is 10 pixels left, which makes the drag forward; it ends 80 pixels left of
    // the press, 20% of the width, so page 2 turns to 3 and the button gets no click.
    QTest::touchEvent(&view, screen).press(0, onButton + QPoint(40, 0));
    QTest::touchEvent(&view, screen).move(0, onButton + QPoint(30, 0));
    QTest::touchEvent(&view, screen).move(0, onButton + QPoint(-40, 0));
    QTest::touchEvent(&view, screen).release(0, onButton + QPoint(-40, 0));
    settle();
    EXPECT_EQ(view.topIndex(), 3);
    EXPECT_EQ(_flipped, QList<int>{3});
    EXPECT_EQ(CountedPage::taps, before);

    // So does one that goes out and comes back.
    QTest::touchEvent(&view, screen).press(0, QPoint(300, 150));
    // The first move is 30 pixels right, fixing a backward drag; the finger ends only 2 pixels
    // right of the press, yet page 3 still turns back to page 2.
    QTest::touchEvent(&view, screen).move(0, QPoint(330, 150));
    QTest::touchEvent(&view, screen).move(0, QPoint(302, 150));
    QTest::touchEvent(&view, screen).release(0, QPoint(302, 150));
    settle();
    EXPECT_EQ(view.topIndex(), 2) << "a drag that started rightwards turns back";
}

// The same 200-pixel drag is tried zoomed and then unzoomed, so only the zoom differs.
TEST_F(PageFlipWidgetTest, ZoomedReaderIgnoresDrags) {
    PageFlipWidget& view = make(5);
    Rx<bool> zoomed(true);
    view.setZoomSource(&zoomed);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseMove(&view, QPoint(100, 150));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 150));
    settle();
    EXPECT_EQ(view.topIndex(), 0);
    EXPECT_EQ(view.state().controller(0).value(), 1.0);
    zoomed.set(false);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseMove(&view, QPoint(100, 150));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 150));
    settle();
    EXPECT_EQ(view.topIndex(), 1);
}

// The view is deleted 200 ms into a 450 ms turn; the task still completes but nothing is reported.
TEST_F(PageFlipWidgetTest, TurnEndingAfterTheViewIsGoneReportsNothing) {
    PageFlipWidget& view = make(5);
    auto next = view.nextPage();
    _clock.advance(200ms);
    _view.reset();
    _clock.advance(1s);
    EXPECT_TRUE(next.isReady());
    EXPECT_TRUE(_flipped.isEmpty());
}

TEST_F(PageFlipWidgetTest, ViewClosedFromItsFlipCallbackIsLeftAlone) {
    // Two pages plus the end page at index 2, with page 1 on top before the options change.
    PageFlipWidget& view = make(2);
    view.goToPage(1);
    settle();
    // Copies the current options so only the flip callback changes.
    PageFlipOptions options = view.state().options();
    options.onPageFlipped = [this](int index) {
        _flipped.append(index);
        _view.reset(); // the reader closes the book on its end page
    };
    view.setOptions(options);
    // Turning onto the end page runs the new callback, which deletes the view inside it; the task
    // must still complete and the report must arrive once.
    auto next = view.nextPage();
    settle();
    EXPECT_TRUE(next.isReady());
    EXPECT_EQ(_flipped, QList<int>{2});
    EXPECT_EQ(_view, nullptr);
}

// Zoom is on and two fingers go down, yet with the lock on the 150-pixel drag of the first finger
// still turns the page.
TEST_F(PageFlipWidgetTest, LandscapeLockLetsDragsThroughZoomAndTwoFingers) {
    PageFlipWidget& view = make(5);
    Rx<bool> zoomed(true);
    view.setZoomSource(&zoomed);
    LandscapeLock::setLandscapeLocked(true);
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* screen = device.get();
    QTest::touchEvent(&view, screen).press(0, QPoint(300, 150));
    QTest::touchEvent(&view, screen).move(0, QPoint(200, 150)).press(1, QPoint(50, 150));
    QTest::touchEvent(&view, screen).move(0, QPoint(150, 150)).stationary(1);
    QTest::touchEvent(&view, screen).release(0, QPoint(150, 150)).release(1, QPoint(50, 150));
    settle();
    EXPECT_EQ(view.topIndex(), 1) << "the locked reader turns pages whatever the zoom and the fingers";
    EXPECT_EQ(_flipped, QList<int>{1});
}

} // namespace
} // namespace lumaret
