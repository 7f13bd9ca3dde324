// The turn rules of the page-flip view: drag thresholds and cut-offs, spring-back, the backward
// rule, the end page, jumps, refreshes and when drags work. Time moves only through the fake
// clock, so every animation is stepped, never waited for.
#include "core/utils/landscape_lock.h"
#include "platform/async/fake_clock.h"
#include "shared/widgets/page_flip/page_flip_widget_state.h"
#include "shared/widgets/page_flip/src/turn_controller.h"

#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumaret {
namespace {

using namespace std::chrono_literals;
using Direction = PageFlipWidgetState::DragDirection;

// Width passed with every turnPage call, so each drag distance is a share of it: -100 is a quarter
// of the width and -20 is exactly five percent.
constexpr double kWidth = 400;

// Builds one PageFlipWidgetState at a time on the fake clock and records in _flipped every index
// passed to onPageFlipped, in order, so tests can check both what turned and how often it was
// reported.
class PageFlipStateTest : public ::testing::Test {
protected:
    // The state is deleted before the clock moves, so any animation still running steps with its
    // state gone; the lock is reset because setLandscapeLocked is a static call whose setting
    // would otherwise carry into the next test.
    void TearDown() override {
        _state.reset();
        _clock.advance(2s); // lets the animations of the deleted state see that it is gone
        LandscapeLock::setLandscapeLocked(false);
    }

    // Every page factory and the end page return null because these tests never need widgets; the
    // stack then holds pages + 1 entries, the last being the end page, as the refresh test's
    // stackSize of 5 for 4 pages shows.
    PageFlipOptions options(int pages, int startIndex = 0) {
        PageFlipOptions o;
        for (int i = 0; i < pages; ++i)
            o.pages.append([] { return nullptr; });
        o.endPage = [] { return nullptr; };
        o.startIndex = startIndex;
        o.onPageFlipped = [this](int index) { _flipped.append(index); };
        return o;
    }
    // Replaces any earlier state, so a test may call this again to start over.
    PageFlipWidgetState& make(int pages, int startIndex = 0) {
        _state = std::make_unique<PageFlipWidgetState>(options(pages, startIndex));
        return *_state;
    }
    // Runs every animation to its end.
    void settle() { _clock.advance(1s); }
    // One whole drag as the view reports it.
    void drag(std::initializer_list<double> moves) {
        // Each dx is a movement added to the drag so far, not a position: -100 then +40 leaves the
        // page at 1 - 60/400 = 0.85.
        _state->beginDrag();
        for (const double dx : moves)
            _state->turnPage(dx, kWidth);
        // The finishDrag task is kept in _finish so it stays alive while settle advances the clock
        // and lets the spring-back or turn complete.
        _finish = std::make_unique<QCoro::Task<>>(_state->finishDrag());
        settle();
    }
    // A page's turn controller reads 1.0 when it lies flat on the stack and 0.0 when it is turned
    // fully away.
    double value(int index) const { return _state->controller(index).value(); }

    FakeClock _clock;
    ScopedOverride<Clock> _useClock{_clock};
    std::unique_ptr<PageFlipWidgetState> _state;
    std::unique_ptr<QCoro::Task<>> _finish;
    QList<int> _flipped;
};

// One forward drag of dx, and whether it should turn the top page or spring back.
struct ForwardDrag {
    double dx;
    bool turns;
};

class ForwardDragTest : public PageFlipStateTest, public ::testing::WithParamInterface<ForwardDrag> {};

// On a turn the report holds only the new top index, 1; on a spring-back nothing is reported and
// page 0 ends at 1.0 again.
TEST_P(ForwardDragTest, TurnsFromFivePercentOfTheWidthElseSpringsBack) {
    make(5);
    drag({GetParam().dx});
    if (GetParam().turns) {
        EXPECT_EQ(_state->topIndex(), 1);
        EXPECT_EQ(_flipped, QList<int>{1});
        EXPECT_EQ(value(0), 0.0);
    } else {
        EXPECT_EQ(_state->topIndex(), 0);
        EXPECT_TRUE(_flipped.isEmpty());
        EXPECT_EQ(value(0), 1.0) << "the page springs back flat";
    }
    // Either way, once settled no page is turning (-1) and the direction is open again for the
    // next drag.
    EXPECT_EQ(_state->currentPage().value(), -1);
    EXPECT_EQ(_state->dragDirection(), Direction::Unset);
}

// -19.6 is 4.9% of the width and springs back, while -20 is exactly 5% and turns, so the cut-off
// includes five percent itself; -400 is a full width.
INSTANTIATE_TEST_SUITE_P(Thresholds, ForwardDragTest,
                         ::testing::Values(ForwardDrag{-8, false}, ForwardDrag{-19.6, false},
                                           ForwardDrag{-20, true}, ForwardDrag{-120, true},
                                           ForwardDrag{-400, true}));

TEST_F(PageFlipStateTest, DragCurlsTheTopPageByItsShareOfTheWidth) {
    make(5);
    _state->beginDrag();
    _state->turnPage(-100, kWidth);
    EXPECT_EQ(_state->dragDirection(), Direction::Forward);
    EXPECT_EQ(_state->currentPage().value(), 0) << "the top page is turning";
    // 1 - 100/400 = 0.75.
    EXPECT_DOUBLE_EQ(value(0), 0.75);
    _state->turnPage(40, kWidth);
    EXPECT_DOUBLE_EQ(value(0), 0.85) << "moving back uncurls it";
    _state->turnPage(-600, kWidth);
    // The sum here is -660, which would give 1 - 660/400 = -0.65 without the clamp to 0.
    EXPECT_EQ(value(0), 0.0) << "kept within 0 .. 1";
}

// Starting on page 3 leaves both directions possible, so only the size of the movements decides
// when the direction is set.
TEST_F(PageFlipStateTest, TinyFirstMovementsLeaveTheDirectionOpen) {
    make(5, 3);
    _state->beginDrag();
    _state->turnPage(-0.1, kWidth);
    _state->turnPage(-0.2, kWidth);
    EXPECT_EQ(_state->dragDirection(), Direction::Unset);
    EXPECT_EQ(value(3), 1.0) << "an undecided drag moves nothing";
    // After this third movement the drag has moved -0.55 in all and the direction is Forward.
    _state->turnPage(-0.25, kWidth);
    EXPECT_EQ(_state->dragDirection(), Direction::Forward);
    EXPECT_LT(value(3), 1.0);
}

// The jump and settle put page 3 on top first, so there is a previous page for the backward drag
// to bring back.
TEST_F(PageFlipStateTest, FirstMovementRightMakesTheWholeDragBackward) {
    make(5);
    _state->goToPage(3);
    settle();
    // The rightward 0.5 comes first and fixes the direction as Backward; the two -150 moves after
    // it do not change it.
    drag({0.5, -150, -150});
    EXPECT_EQ(_state->topIndex(), 2) << "however it continues, a backward drag turns back one page";
    EXPECT_EQ(_flipped, QList<int>{2});
    EXPECT_EQ(value(3), 1.0) << "the top page never curled";
    EXPECT_EQ(value(2), 1.0);
}

TEST_F(PageFlipStateTest, BackwardDragOnThePreviousPageAlreadyPartlyBackTurnsAtOnce) {
    // Set up on page 3 without a refresh: the earlier pages lie flat (value 1.0, past the cut-off).
    make(5, 3);
    EXPECT_EQ(value(2), 1.0);
    // A 2-pixel move is only 0.5% of the width, far below the forward threshold, yet the backward
    // turn happens anyway because page 2 already lies flat.
    drag({2});
    EXPECT_EQ(_state->topIndex(), 2);
    EXPECT_EQ(_flipped, QList<int>{2});
}

// The finish task is held locally here so the test can check whether it has completed part-way
// through the turn.
TEST_F(PageFlipStateTest, BackwardTurnTakesTheTurnDurationAndReportsOnce) {
    make(5);
    _state->goToPage(3);
    settle();
    _state->beginDrag();
    _state->turnPage(3, kWidth);
    auto finish = _state->finishDrag();
    _clock.advance(300ms);
    EXPECT_EQ(_state->topIndex(), 3) << "still turning";
    EXPECT_EQ(_state->currentPage().value(), 2) << "the page coming back is the turning one";
    // At 300 ms page 2 is coming back but not flat yet, somewhere between 0.5 and 0.8.
    EXPECT_GT(value(2), 0.5);
    EXPECT_LT(value(2), 0.8);
    // By 500 ms in all the backward turn has ended, the task is ready and the turn is reported
    // exactly once.
    _clock.advance(200ms);
    EXPECT_TRUE(finish.isReady());
    EXPECT_EQ(_state->topIndex(), 2);
    EXPECT_EQ(_flipped, QList<int>{2});
}

// Page 0 has no previous page, so the backward direction is kept but the drag can only spring
// back.
TEST_F(PageFlipStateTest, BackwardDragOnTheFirstPageSpringsBack) {
    make(5);
    _state->beginDrag();
    _state->turnPage(5, kWidth);
    _state->turnPage(-60, kWidth);
    EXPECT_EQ(_state->dragDirection(), Direction::Backward);
    // 0.85 is 1 - 60/400: only the -60 move shows in the value, not the rightward 5 that set the
    // direction.
    EXPECT_DOUBLE_EQ(value(0), 0.85) << "on the first page the drag still moves the page";
    _finish = std::make_unique<QCoro::Task<>>(_state->finishDrag());
    settle();
    EXPECT_EQ(_state->topIndex(), 0);
    EXPECT_EQ(value(0), 1.0);
    EXPECT_TRUE(_flipped.isEmpty());
}

// With 3 pages the end page sits at index 3, so goToPage(3) reaches it.
TEST_F(PageFlipStateTest, EndPageIgnoresForwardDragsAndNextPage) {
    make(3);
    _state->goToPage(3);
    settle();
    ASSERT_TRUE(_state->isLastPage());
    drag({-200, -100});
    auto next = _state->nextPage();
    settle();
    // nextPage on the end page still completes its task, without turning anything.
    EXPECT_TRUE(next.isReady());
    EXPECT_EQ(_state->topIndex(), 3);
    EXPECT_EQ(value(3), 1.0) << "the end page never curls";
    EXPECT_TRUE(_flipped.isEmpty());
}

// previousPage on page 0 completes at once and leaves page 0 on top.
TEST_F(PageFlipStateTest, NextAndPreviousPageStopAtTheEnds) {
    make(3);
    auto back = _state->previousPage();
    settle();
    EXPECT_TRUE(back.isReady());
    EXPECT_EQ(_state->topIndex(), 0);
    for (int i = 0; i < 5; ++i) {
        auto next = _state->nextPage();
        settle();
        EXPECT_TRUE(next.isReady());
    }
    EXPECT_EQ(_state->topIndex(), 3) << "the end page is the last stop";
    // Each report names the page that has just come on top: three forward turns give 1, 2, 3.
    EXPECT_EQ(_flipped, (QList<int>{1, 2, 3}));
    for (int i = 0; i < 5; ++i) {
        auto previous = _state->previousPage();
        settle();
    }
    EXPECT_EQ(_state->topIndex(), 0);
    // Going back reports 2, 1, 0; the extra previousPage calls on page 0 add nothing.
    EXPECT_EQ(_flipped, (QList<int>{1, 2, 3, 2, 1, 0}));
}

// A forward turn runs 450 ms at a steady rate: at 432 ms the page reads 1 - 432/450 = 0.04, and at
// 464 ms it has finished.
TEST_F(PageFlipStateTest, NextPageCompletesWhenTheTurnHasRun) {
    make(3);
    auto next = _state->nextPage();
    _clock.advance(432ms);
    EXPECT_FALSE(next.isReady());
    EXPECT_EQ(_state->topIndex(), 0);
    EXPECT_NEAR(value(0), 1.0 - 432.0 / 450.0, 1e-9);
    _clock.advance(32ms);
    EXPECT_TRUE(next.isReady());
    EXPECT_EQ(_state->topIndex(), 1);
    EXPECT_EQ(_state->currentPageIndex().value(), 1);
    // After the turn topIndex and currentPageIndex both name page 1, while currentPage is -1
    // because nothing is turning.
    EXPECT_EQ(_state->currentPage().value(), -1);
}

// A jump from one page to another and the top index it should end on.
struct Jump {
    int from;
    int to;
    int expectedTop;
};

class GoToPageTest : public PageFlipStateTest, public ::testing::WithParamInterface<Jump> {};

// The target is clamped to 0 .. 10 with the end page included: 99 becomes 10 and -3 becomes 0;
// jumping to the page already on top changes nothing.
TEST_P(GoToPageTest, PutsTheClampedPageOnTopWithoutReporting) {
    make(10);
    _state->goToPage(GetParam().from);
    settle();
    _state->goToPage(GetParam().to);
    EXPECT_EQ(_state->topIndex(), GetParam().expectedTop) << "at once";
    settle();
    EXPECT_TRUE(_flipped.isEmpty());
    EXPECT_EQ(_state->currentPage().value(), -1) << "then the top page is live again";
    // Every page below the new top must end turned away, whether the jump went forward or back.
    for (int i = 0; i < GetParam().expectedTop; ++i)
        EXPECT_EQ(value(i), 0.0) << "page " << i << " turned away";
    EXPECT_EQ(value(GetParam().expectedTop), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Bounds, GoToPageTest,
                         ::testing::Values(Jump{0, 4, 4}, Jump{6, 2, 2}, Jump{0, 10, 10}, Jump{3, 99, 10},
                                           Jump{5, -3, 0}, Jump{4, 4, 4}));

// 20000 pages makes the split obvious: only the last kJumpReach pages before 15000 animate, and
// all earlier ones are set at once.
TEST_F(PageFlipStateTest, AFarJumpTurnsOnlyThePagesJustBeforeTheTargetAndSetsTheRest) {
    make(20000);
    _state->goToPage(15000);
    int animating = 0;
    for (int i = 0; i < _state->stackSize(); ++i)
        animating += _state->controller(i).isAnimating() ? 1 : 0;
    EXPECT_EQ(animating, PageFlipWidgetState::kJumpReach) << "the pages just before the target";
    // Samples every 997th page instead of checking all of them.
    for (int i = 0; i < 15000 - PageFlipWidgetState::kJumpReach; i += 997) {
        EXPECT_EQ(value(i), 0.0) << "page " << i << " is set turned away at once";
        EXPECT_FALSE(_state->controller(i).isAnimating());
    }
    for (int i = 15000 - PageFlipWidgetState::kJumpReach; i < 15000; ++i)
        EXPECT_TRUE(_state->controller(i).isAnimating()) << "page " << i << " turns away in view";
    // 224 ms is just under half of the 450 ms turn.
    _clock.advance(224ms);
    EXPECT_GT(value(14999), 0.0) << "half way through its turn";
    EXPECT_LT(value(14999), 1.0);
    settle();
    for (int i = 0; i < 15000; i += 499)
        EXPECT_EQ(value(i), 0.0);
    EXPECT_EQ(value(14999), 0.0);
    EXPECT_EQ(value(15000), 1.0);
    EXPECT_EQ(_state->currentPage().value(), -1) << "the target is live again";

    // And back: the pages between stay turned away, the target comes back flat.
    _state->goToPage(3);
    settle();
    EXPECT_EQ(value(3), 1.0);
    // Page 4 is set flat as the page under the new top, while page 0 keeps its 0.0 from the jump
    // forward.
    EXPECT_EQ(value(4), 1.0) << "the page beneath the top";
    EXPECT_EQ(value(0), 0.0);
    EXPECT_TRUE(_flipped.isEmpty());
}

// Page 6 is set to 0.3 by hand and page 5 is set turning away; both lie after target page 2, so
// the jump shows how it treats each.
TEST_F(PageFlipStateTest, GoToPageLeavesLaterPagesAloneUnlessTheyAreTurningAway) {
    make(8);
    _state->controller(6).setValue(0.3);
    auto turning = _state->controller(5).animateTo(0.0);
    _clock.advance(100ms);
    _state->goToPage(2);
    EXPECT_EQ(value(6), 0.3) << "a later page at rest keeps its value";
    EXPECT_EQ(value(5), 1.0) << "a later page turning away is laid flat at once";
    EXPECT_FALSE(_state->controller(5).isAnimating());
    settle();
    // The awaited result of animateTo is false when another change cuts the animation short.
    EXPECT_FALSE(test::await(std::move(turning))) << "the superseded turn says it did not finish";
}

// A jump back from 6 to 3 brings page 3 in from 0.0 toward 1.0 over the 450 ms turn.
TEST_F(PageFlipStateTest, BackwardJumpIsATurnUntilItsPageLiesFlat) {
    make(8);
    _state->goToPage(6);
    settle();
    _state->goToPage(3);
    _clock.advance(224ms);
    EXPECT_EQ(_state->currentPage().value(), 3) << "page 3 is coming back";
    // 224/450 of the way back.
    EXPECT_NEAR(value(3), 224.0 / 450.0, 1e-9);
    // 464 ms in all, past the 450 ms turn, so page 3 is flat and currentPage returns to -1.
    _clock.advance(240ms);
    EXPECT_EQ(value(3), 1.0);
    EXPECT_EQ(_state->currentPage().value(), -1) << "then it is live again";
    EXPECT_TRUE(_flipped.isEmpty());
}

// After 6 → 2, page 3 under the top is flat but page 4 keeps 0.0 from the earlier jump.
TEST_F(PageFlipStateTest, RegressionBackwardJumpLeavesThePageBeneathFlatSoItsTurnCurls) {
    make(8);
    _state->goToPage(6);
    settle();
    _state->goToPage(2);
    settle();
    EXPECT_EQ(value(3), 1.0) << "the page beneath the top";
    EXPECT_EQ(value(4), 0.0) << "pages further on keep their value";
    auto first = _state->nextPage();
    settle();
    ASSERT_EQ(_state->topIndex(), 3);
    // Turning onto page 3 lays page 4 flat too, so the next turn of page 3 has a flat page to
    // reveal.
    EXPECT_EQ(value(4), 1.0);
    auto second = _state->nextPage();
    _clock.advance(224ms);
    EXPECT_EQ(_state->topIndex(), 3) << "page 3 curls away over the whole turn";
    // The full 450 ms curl: at 224 ms page 3 reads 1 - 224/450.
    EXPECT_NEAR(value(3), 1.0 - 224.0 / 450.0, 1e-9);
    settle();
    EXPECT_EQ(_state->topIndex(), 4);
    EXPECT_EQ(_flipped, (QList<int>{3, 4}));
}

// The jump comes 200 ms into a 450 ms turn; the settled result shows the turn did not carry on to
// page 1 or report it.
TEST_F(PageFlipStateTest, JumpDuringATurnWinsAndTheTurnNeitherStepsNorReports) {
    make(8);
    auto next = _state->nextPage();
    _clock.advance(200ms);
    _state->goToPage(5);
    settle();
    EXPECT_EQ(_state->topIndex(), 5);
    EXPECT_TRUE(_flipped.isEmpty());
    EXPECT_EQ(_state->currentPage().value(), -1);
}

// The refresh has 4 pages and start index 2, down from 8 pages with page 5 on top.
TEST_F(PageFlipStateTest, RefreshWithANewPageCountPutsTheStartOnTop) {
    make(8);
    _state->goToPage(5);
    settle();
    PageFlipOptions spreads = options(4, 2);
    _state->setOptions(spreads);
    // 4 pages plus the end page.
    EXPECT_EQ(_state->stackSize(), 5);
    EXPECT_EQ(_state->topIndex(), 2);
    EXPECT_EQ(value(0), 0.0);
    EXPECT_EQ(value(1), 0.0);
    EXPECT_EQ(value(2), 1.0);
    EXPECT_EQ(value(4), 1.0);
    EXPECT_EQ(_state->currentPage().value(), -1) << "the top page is live at once";
    // Stored pictures belong to indexes of the old page list, so a new page count drops them all.
    EXPECT_TRUE(_state->snapshots().isEmpty()) << "old pictures name other pages now";
    EXPECT_TRUE(_flipped.isEmpty());
}

// Same page count: the state keeps its controllers and leaves page 3 on top, even though the new
// options say start at 0.
TEST_F(PageFlipStateTest, RebuildWithTheSamePageCountKeepsTheStack) {
    make(6);
    _state->goToPage(3);
    settle();
    TurnController* third = &_state->controller(3);
    _state->setOptions(options(6, 0));
    EXPECT_EQ(_state->topIndex(), 3);
    // The same controller object, not just one with the same value.
    EXPECT_EQ(&_state->controller(3), third);
    EXPECT_EQ(value(2), 0.0);
}

// Number of pointers down, whether the zoom source reads true, whether the landscape lock is on,
// and whether drags should then be enabled.
struct DragGate {
    int pointers;
    bool zoomed;
    bool locked;
    bool enabled;
};

class DragGateTest : public PageFlipStateTest, public ::testing::WithParamInterface<DragGate> {};

// Two or more pointers or a zoom turn drags off, and the landscape lock turns them back on
// whatever the pointers or zoom.
TEST_P(DragGateTest, DragsWorkUnlessTwoPointersOrZoomButAlwaysWhenLocked) {
    make(4);
    Rx<bool> zoomed(GetParam().zoomed);
    _state->setZoomSource(&zoomed);
    LandscapeLock::setLandscapeLocked(GetParam().locked);
    for (int id = 0; id < GetParam().pointers; ++id)
        _state->pointerDown(id);
    EXPECT_EQ(_state->dragsEnabled(), GetParam().enabled);
}

// Zero pointers counts as enabled, and three pointers under the lock stays enabled.
INSTANTIATE_TEST_SUITE_P(Cases, DragGateTest,
                         ::testing::Values(DragGate{1, false, false, true}, DragGate{2, false, false, false},
                                           DragGate{1, true, false, false}, DragGate{2, true, true, true},
                                           DragGate{1, true, true, true}, DragGate{3, false, true, true},
                                           DragGate{0, false, false, true}));

// Records every dragsEnabledChanged emission so the test can check it fires once each way.
TEST_F(PageFlipStateTest, ZoomDuringADragDiscardsItAndThePageSpringsBack) {
    make(4);
    Rx<bool> zoomed(false);
    _state->setZoomSource(&zoomed);
    QList<bool> switches;
    QObject::connect(_state.get(), &PageFlipWidgetState::dragsEnabledChanged,
                     [&switches](bool enabled) { switches.append(enabled); });
    _state->beginDrag();
    _state->turnPage(-100, kWidth);
    zoomed.set(true);
    // The zoom ends the drag at once, before any clock step.
    EXPECT_FALSE(_state->isDragging());
    EXPECT_EQ(_state->dragDirection(), Direction::Unset);
    settle();
    EXPECT_EQ(value(0), 1.0);
    EXPECT_EQ(_state->topIndex(), 0);
    EXPECT_EQ(_state->currentPage().value(), -1);
    zoomed.set(false);
    // Exactly one false when zoom came on and one true when it went off.
    EXPECT_EQ(switches, (QList<bool>{false, true}));
}

// The Rx lives only inside the block; after it is destroyed the state must read as not zoomed and
// enable drags again.
TEST_F(PageFlipStateTest, ZoomSourceGoneReadsAsNotZoomed) {
    make(4);
    {
        Rx<bool> zoomed(true);
        _state->setZoomSource(&zoomed);
        EXPECT_FALSE(_state->dragsEnabled());
    }
    EXPECT_TRUE(_state->dragsEnabled());
}

// With page 0 on top, storing pictures of all 20 pages keeps only those within reach, pages 0 to
// 2.
TEST_F(PageFlipStateTest, SnapshotsAreKeptNearTheTopOnly) {
    make(20);
    for (int i = 0; i < 20; ++i)
        _state->storeSnapshot(i, QImage(4, 4, QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(_state->snapshots().size(), 3) << "pages 0..2 are within reach of page 0";
    for (int i = 0; i < 12; ++i) {
        // Stores a picture of each top page before turning it, so without pruning pages 0 to 11
        // would all have pictures after 12 turns.
        _state->storeSnapshot(_state->topIndex(), QImage(4, 4, QImage::Format_ARGB32_Premultiplied));
        auto next = _state->nextPage();
        settle();
    }
    EXPECT_EQ(_state->topIndex(), 12);
    // At most kSnapshotReach pages on either side of the top plus the top itself.
    EXPECT_LE(_state->snapshots().size(), 2 * PageFlipWidgetState::kSnapshotReach + 1);
    for (auto it = _state->snapshots().cbegin(); it != _state->snapshots().cend(); ++it)
        EXPECT_LE(std::abs(it.key() - 12), PageFlipWidgetState::kSnapshotReach) << it.key();
}

} // namespace
} // namespace lumaret
