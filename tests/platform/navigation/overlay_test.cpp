/*
 * Tests for the overlays NavigationService draws over its root window: snack bars, dialogs and
 * bottom sheets. The fixture shows an 800x600 root with two routes and starts on "/home". Snack
 * bar tests check placement next to widgets marked with keepClear, colour compositing, replacement
 * by a newer bar and timed hiding under a FakeClock installed in place of Clock. Dialog and sheet
 * tests hold the OverlayHandle from showDialog or showBottomSheet and await dialogResult. Every
 * way of ending an overlay except a close with a value (barrier click, Escape, destroyed content,
 * replacing the stack) is expected to yield an invalid QVariant.
 */
#include "platform/navigation/navigation_service.h"

#include "platform/async/fake_clock.h"
#include "platform/navigation/snackbar_view.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace lumaret {
namespace {

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives the content a minimum size so the overlay has something to lay out; the default is
// 200x120.
QWidget* box(QSize size = {200, 120}) {
    auto* w = new QWidget;
    w->setMinimumSize(size);
    return w;
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        _navigation.emplace(std::make_unique<NavigationService>());
        _root = std::make_unique<QWidget>();
        _root->resize(800, 600);
        nav().attach(_root.get());
        _root->show();
        nav().setRoutes({RouteEntry{"/home", [](const RouteSettings&) { return new QWidget; }, {}, {}},
                         RouteEntry{"/detail", [](const RouteSettings&) { return new QWidget; }, {}, {}}});
        nav().offAllNamed("/home");
    }
    void TearDown() override {
        _navigation.reset();
        _root.reset();
        flushDeletes();
    }
    static NavigationService& nav() { return NavigationService::current(); }

    std::optional<ScopedOverride<NavigationService>> _navigation;
    std::unique_ptr<QWidget> _root;
};

TEST_F(OverlayTest, snackbarIsOpaqueAboveWhatLiesUnderIt) {
    // A translucent colour (green at 80 %, as several snack bars ask) is laid on white once, so the
    // page's bottom bar never shows through the text.
    auto* page = nav().currentPage();
    ASSERT_NE(page, nullptr);
    // The page is painted opaque black, so any translucency left in the snack bar would darken the
    // sampled pixel.
    page->setAutoFillBackground(true);
    QPalette black = page->palette();
    black.setColor(QPalette::Window, Qt::black);
    page->setPalette(black);
    SnackbarOptions options{"Done", "saved"};
    // An alpha of 204 out of 255 is 80 %.
    options.background = QColor(0x4C, 0xAF, 0x50, 204);
    nav().showSnackbar(options);
    SnackbarView* snack = nav().currentSnackbar();
    ASSERT_NE(snack, nullptr);
    EXPECT_GT(snack->geometry().bottom(), _root->height() - 40) << "at the bottom of the window";
    const QImage window = _root->grab().toImage();
    // Sampled 6 px in from the right edge at mid-height, away from the text.
    const QPoint inside = snack->geometry().topLeft() + QPoint(snack->width() - 6, snack->height() / 2);
    // Worked: red 76*0.8+51 = 112, green 175*0.8+51 = 191, blue 80*0.8+51 = 115. Laid over the
    // black page instead, it would come out near (61, 140, 64).
    const QColor onWhite(qRound(0x4C * 0.8 + 255 * 0.2), qRound(0xAF * 0.8 + 255 * 0.2),
                         qRound(0x50 * 0.8 + 255 * 0.2));
    const QColor drawn = window.pixelColor(inside);
    EXPECT_NEAR(drawn.red(), onWhite.red(), 2);
    EXPECT_NEAR(drawn.green(), onWhite.green(), 2);
    EXPECT_NEAR(drawn.blue(), onWhite.blue(), 2);
}

// A snack bar never covers a widget marked to stay clear (a bottom bar, a form's button): it
// steps past it, away from its edge; unmarked widgets, and marked ones out of its way, move
// nothing.
TEST_F(OverlayTest, snackbarStepsPastWhatMustStayClear) {
    struct Case {
        const char* name;
        SnackPosition position;
        QRect marked;
        bool mark;
    };
    const Case cases[] = {
        {"bottom bar", SnackPosition::Bottom, {0, 540, 800, 60}, true},
        {"button near the bottom", SnackPosition::Bottom, {300, 470, 200, 55}, true},
        {"button out of the way", SnackPosition::Bottom, {300, 100, 200, 55}, true},
        {"unmarked bar", SnackPosition::Bottom, {0, 540, 800, 60}, false},
        {"top bar", SnackPosition::Top, {0, 0, 800, 56}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* page = nav().currentPage();
        auto* widget = new QWidget(page);
        // Case rectangles are in window coordinates, so they are shifted by the page's offset
        // inside the root before being set on the page's child.
        widget->setGeometry(c.marked.translated(-page->mapTo(_root.get(), QPoint(0, 0))));
        if (c.mark)
            SnackbarView::keepClear(widget);
        widget->show();
        nav().showSnackbar({"Notice", "กรุณากรอกข้อมูลให้ครบถ้วน", c.position});
        SnackbarView* snack = nav().currentSnackbar();
        ASSERT_NE(snack, nullptr);
        const QRect at = snack->geometry();
        const QRect marked(widget->mapTo(_root.get(), QPoint(0, 0)), widget->size());
        // Where the snack bar sits with nothing to avoid: its height plus kMargin above the
        // window's bottom, or kMargin below the top.
        const int edge = c.position == SnackPosition::Bottom
                             ? _root->height() - at.height() - SnackbarView::kMargin
                             : SnackbarView::kMargin;
        // A move is expected only when the marked widget overlaps that resting place. The bottom
        // bar at y 540–599 does; the button at y 100–154 does not.
        if (c.mark && marked.intersects(QRect(at.x(), edge, at.width(), at.height()))) {
            EXPECT_FALSE(at.intersects(marked));
            if (c.position == SnackPosition::Bottom) {
                // QRect::bottom() is inclusive, hence the +1; the snack bar keeps a gap of exactly
                // kMargin from the widget.
                EXPECT_EQ(at.bottom() + 1 + SnackbarView::kMargin, marked.top());
            } else {
                EXPECT_EQ(at.top(), marked.bottom() + 1 + SnackbarView::kMargin);
            }
        } else {
            EXPECT_EQ(at.top(), edge) << "at its edge";
        }
        // The window's resize places it again, still clear.
        _root->resize(600, 600);
        widget->setGeometry(QRect(0, 540, 600, 60).translated(-page->mapTo(_root.get(), QPoint(0, 0))));
        // The widget was moved while the window was 600 wide, so a second resize is needed to make
        // the snack bar place itself against the widget's new geometry.
        _root->resize(601, 600);
        if (c.mark && c.position == SnackPosition::Bottom) {
            EXPECT_FALSE(snack->geometry().intersects(
                QRect(widget->mapTo(_root.get(), QPoint(0, 0)), widget->size())));
        }
        _root->resize(800, 600);
        // Removed so that the next case starts with no marked widget on the page.
        delete widget;
    }
}

TEST_F(OverlayTest, snackbarShowsThenHidesAfterItsDuration) {
    FakeClock clock;
    // Held in an optional so the override can end explicitly, before the fake clock is destroyed.
    std::optional<ScopedOverride<Clock>> clockOverride(std::in_place, clock);
    QStringList shown;
    QObject context;
    QObject::connect(&nav(), &NavigationService::snackbarShown, &context,
                     [&](const QString& t, const QString& m) { shown << t + "|" + m; });

    nav().showSnackbar({"First", "one", SnackPosition::Top});
    QPointer<SnackbarView> first = nav().currentSnackbar();
    nav().showSnackbar({"สำเร็จ", "รับหนังสือฟรีสำเร็จ"});
    QPointer<SnackbarView> second = nav().currentSnackbar();
    // The replaced snack bar is deleted later, so the flush is needed before its QPointer turns
    // null.
    flushDeletes();
    EXPECT_TRUE(first.isNull()) << "a newer snack bar replaces the older";
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->title(), "สำเร็จ");
    EXPECT_GT(second->geometry().top(), _root->height() / 2) << "bottom is the default position";
    // snackbarShown fires for every show, including the bar that was replaced.
    EXPECT_EQ(shown, (QStringList{"First|one", "สำเร็จ|รับหนังสือฟรีสำเร็จ"}));

    // At 2999 ms it is still shown; one more millisecond, 3000 in all, hides it.
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(second && second->isVisible());
    clock.advance(std::chrono::milliseconds(1));
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    clockOverride.reset();
}

TEST_F(OverlayTest, dialogResultGivesTheValueItClosedWith) {
    auto* content = new QPushButton("OK");
    OverlayHandle* handle = nav().showDialog(content);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(nav().isOverlayOpen());
    EXPECT_TRUE(content->isVisible());
    // Centred over the page.
    EXPECT_EQ(content->geometry().center().x() / 10, _root->rect().center().x() / 10);
    int finishedCount = 0;
    QObject::connect(handle, &OverlayHandle::finished, [&] { ++finishedCount; });
    QObject::connect(content, &QPushButton::clicked, handle,
                     [handle] { handle->close(QStringLiteral("confirmed")); });
    auto task = dialogResult(handle);
    QTest::mouseClick(content, Qt::LeftButton);
    // A second close after the first is expected to change nothing: the result stays "confirmed"
    // and finished fires once.
    handle->close("again");
    EXPECT_EQ(test::await(std::move(task)).toString(), "confirmed");
    EXPECT_EQ(finishedCount, 1);
    EXPECT_FALSE(nav().isOverlayOpen());
}

// Regression: a dialog was sized only when it opened or the window changed, so lines added to an
// open dialog were cut off. It follows its content, up to the window's height less its margins.
TEST_F(OverlayTest, aDialogFollowsItsContentAsItGrowsAndStaysInsideTheWindow) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Zero margins and spacing make the content's height exactly 50 px per row.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto addRow = [column] {
        auto* row = new QWidget;
        row->setMinimumSize(200, 50);
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        column->addWidget(row);
    };
    addRow();
    OverlayHandle* handle = nav().showDialog(content);
    ASSERT_NE(handle, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(content->height(), 50);
    // Worked: 11 rows need 550 px and fit; 40 rows need 2000 px, which is capped at 600 − 2*24 =
    // 552.
    for (const int rows : {2, 5, 11, 40}) {
        while (column->count() < rows)
            addRow();
        // New children show a turn later, and their layout asks again then.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        SCOPED_TRACE(rows);
        EXPECT_EQ(content->height(), std::min(rows * 50, 600 - 2 * 24));
        EXPECT_TRUE(_root->rect().contains(content->geometry()));
        EXPECT_NEAR(content->geometry().center().y(), _root->rect().center().y(), 1);
    }
    handle->close();
}

TEST_F(OverlayTest, barrierClickClosesOnlyDismissibleOverlays) {
    struct Case {
        bool sheet;
        bool dismissible;
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        QWidget* content = box();
        QPointer<OverlayHandle> handle = c.sheet ? nav().showBottomSheet(content, c.dismissible)
                                                 : nav().showDialog(content, c.dismissible);
        // The layer covers the window, and any part of it outside the content acts as the barrier;
        // (3, 3) is such a point.
        QWidget* layer = handle->layer();
        if (c.sheet) {
            EXPECT_EQ(content->geometry().bottom(), layer->rect().bottom());
        }
        QTest::mouseClick(layer, Qt::LeftButton, {}, content->geometry().center());
        EXPECT_TRUE(handle->isOpen()) << "a click on the content itself never dismisses";
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(nav().isOverlayOpen(), !c.dismissible)
            << "sheet " << c.sheet << " dismissible " << c.dismissible;
        // The QPointer is null once a dismissed overlay has been deleted, so close is called only
        // when the handle is still alive.
        if (handle)
            handle->close();
        flushDeletes();
    }
}

TEST_F(OverlayTest, escapeClosesTheOverlayWithoutAResult) {
    QWidget* content = box();
    // Not dismissible by the barrier, yet Escape is still expected to close it.
    OverlayHandle* handle = nav().showDialog(content, false);
    auto task = dialogResult(handle);
    QTest::keyClick(handle->layer(), Qt::Key_Escape);
    EXPECT_FALSE(test::await(std::move(task)).isValid());
    EXPECT_FALSE(nav().isOverlayOpen());
}

TEST_F(OverlayTest, backClosesTheTopOverlayBeforePopping) {
    nav().toNamed("/detail");
    OverlayHandle* lower = nav().showDialog(box());
    OverlayHandle* upper = nav().showBottomSheet(box());
    auto upperResult = dialogResult(upper);
    // The value given to back becomes the top overlay's result; the lower dialog stays open, and
    // the route is popped only after both overlays are closed.
    nav().back("picked");
    EXPECT_EQ(test::await(std::move(upperResult)).toString(), "picked");
    EXPECT_TRUE(lower->isOpen());
    nav().back();
    EXPECT_FALSE(nav().isOverlayOpen());
    EXPECT_EQ(nav().currentRoute(), "/detail");
    nav().back();
    EXPECT_EQ(nav().currentRoute(), "/home");
}

TEST_F(OverlayTest, destroyedContentFinishesWithNullResult) {
    QWidget* content = box();
    OverlayHandle* handle = nav().showDialog(content);
    auto task = dialogResult(handle);
    // Deleting the content alone must end the overlay, with no result.
    delete content;
    EXPECT_FALSE(test::await(std::move(task)).isValid());
    EXPECT_FALSE(nav().isOverlayOpen());
}

TEST_F(OverlayTest, replacingTheStackClosesOpenDialogs) {
    OverlayHandle* handle = nav().showDialog(box());
    auto task = dialogResult(handle);
    // Replacing the stack must close the dialog and finish its task with an invalid result.
    nav().offAllNamed("/detail");
    EXPECT_FALSE(test::await(std::move(task)).isValid());
    EXPECT_FALSE(nav().isOverlayOpen());
}

} // namespace
} // namespace lumaret
