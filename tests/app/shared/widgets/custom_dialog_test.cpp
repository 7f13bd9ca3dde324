// The shared confirmation dialog as an overlay of the navigation service, and safe state updates.
#include "core/utils/state_safe_set_state.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "shared/widgets/custom_dialog.h"

#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextLayout>

#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <stdexcept>

namespace lumaret {
namespace {

// Each test gets a shown 480×800 root with a fresh navigation service attached as the current one,
// so the dialog opens as an overlay over that root.
class CustomDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        _root.resize(480, 800);
        // The service is swapped in through an override held in an optional, so TearDown can end
        // it before the fixture's widgets are destroyed.
        _navigation.emplace(std::make_unique<NavigationService>());
        NavigationService::current().attach(&_root);
        _root.show();
    }
    void TearDown() override {
        _navigation.reset();
        // Clears the error hook. A test's hook captures its locals by reference and must not be
        // called once they are gone.
        setUncaughtErrorHook({});
    }

    // Opens the dialog; the action counts its runs and notes whether the dialog was still open.
    CustomDialogCard* open(std::function<void()> onConfirm, const CustomDialogOptions& options = {}) {
        // The layout test below shows where these arguments go: the first text becomes the confirm
        // button's label and the sixth becomes the title.
        CustomDialog::showConfirmDialog(
            QStringLiteral("ลบ"), _root.style()->standardIcon(QStyle::SP_TrashIcon), QColor(0xE5, 0x39, 0x35),
            QStringLiteral("ลบบันทึกนี้ <ใช่ไหม>?"), std::move(onConfirm), QStringLiteral("ยืนยัน"), options);
        // findChild searches anywhere below the root. Null means no dialog opened, and each test
        // asserts on that.
        auto* card = _root.findChild<CustomDialogCard*>();
        if (card) {
            // The card's parent is the overlay barrier. Sizing it to the root and processing
            // events lets the card lay itself out before any geometry is read.
            card->parentWidget()->resize(_root.size());
            QCoreApplication::processEvents();
        }
        return card;
    }
    // Waits up to 2000 ms for the overlay to close, since closing may finish after the click has
    // returned.
    bool overlayGone() {
        return test::spinUntil([] { return !NavigationService::current().isOverlayOpen(); }, 2000);
    }

    QWidget _root;
    std::optional<ScopedOverride<NavigationService>> _navigation;
};

TEST_F(CustomDialogTest, ConfirmClosesFirstThenRunsTheAction) {
    int runs = 0;
    // Starts true, so the check below passes only if the action itself ran and saw the overlay
    // already closed.
    bool openDuringAction = true;
    CustomDialogCard* card = open([&] {
        ++runs;
        openDuringAction = NavigationService::current().isOverlayOpen();
    });
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(NavigationService::current().isOverlayOpen());
    EXPECT_EQ(runs, 0) << "opening returns at once without waiting for an answer";

    QTest::mouseClick(card->confirmButton(), Qt::LeftButton);
    // The action has already run when the click returns, and it has run exactly once.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(openDuringAction);
    EXPECT_TRUE(overlayGone());
    // Checked again after the wait, so a second run during the close would show here.
    EXPECT_EQ(runs, 1);
}

TEST_F(CustomDialogTest, CancelClosesWithoutTheAction) {
    int runs = 0;
    CustomDialogCard* card = open([&] { ++runs; });
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(overlayGone());
    EXPECT_EQ(runs, 0);
}

TEST_F(CustomDialogTest, DismissingOutsideRunsNeither) {
    int runs = 0;
    CustomDialogCard* card = open([&] { ++runs; });
    ASSERT_NE(card, nullptr);
    // The barrier is the card's parent. A click at (2, 2) lands near its corner, away from the
    // card.
    QWidget* barrier = card->parentWidget();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(overlayGone());
    EXPECT_EQ(runs, 0);
}

TEST_F(CustomDialogTest, ThrowingActionReportsAfterTheDialogClosed) {
    QStringList reported;
    bool openWhenReported = true;
    // The hook receives what the action threw. Recording whether the overlay is open at that
    // moment shows whether the close came before the report.
    setUncaughtErrorHook([&](std::exception_ptr error, const QString&) {
        reported.append(describeException(error));
        openWhenReported = NavigationService::current().isOverlayOpen();
    });
    CustomDialogCard* card = open([] { throw std::runtime_error("navigation failed"); });
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->confirmButton(), Qt::LeftButton);
    // The exception does not escape the click: it reaches the hook once, before mouseClick
    // returns.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().contains(QStringLiteral("navigation failed")));
    EXPECT_FALSE(openWhenReported);
    EXPECT_TRUE(overlayGone());
}

TEST_F(CustomDialogTest, LayoutCancelFilledLeftConfirmRightDefaults) {
    // An empty action, since only the look of the card is checked.
    CustomDialogCard* card = open({});
    ASSERT_NE(card, nullptr);
    // Without options, the cancel label, the title colour (0x1A1A1A) and the message colour
    // (0x757575) take the card's defaults.
    EXPECT_EQ(card->cancelButton()->text(), QStringLiteral("ยกเลิก"));
    EXPECT_EQ(card->confirmButton()->text(), QStringLiteral("ลบ"));
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("ยืนยัน"));
    EXPECT_EQ(card->titleLabel()->palette().color(QPalette::WindowText), QColor(0x1A, 0x1A, 0x1A));
    EXPECT_EQ(card->messageLabel()->palette().color(QPalette::WindowText), QColor(0x75, 0x75, 0x75));
    // the message is shown as written, markup characters included
    EXPECT_TRUE(card->messageLabel()->text().contains(QStringLiteral("&lt;ใช่ไหม&gt;")));

    const QRect cancel = card->cancelButton()->geometry();
    const QRect confirm = card->confirmButton()->geometry();
    EXPECT_LT(cancel.right(), confirm.left());
    // QRect::right() is left + width − 1, so the − 1 turns the difference into the free pixels
    // between the buttons. For example, a cancel ending at x 199 and a confirm starting at 212
    // give 212 − 199 − 1 = 12.
    EXPECT_EQ(confirm.left() - cancel.right() - 1, 12);
    // The two buttons share the row equally, within a pixel of rounding.
    EXPECT_NEAR(cancel.width(), confirm.width(), 1);
    // Colours are checked in each button's own style sheet text: the cancel button carries #0056D2
    // and the confirm button #E0E0E0.
    EXPECT_TRUE(card->cancelButton()->styleSheet().contains(QStringLiteral("#0056D2")));
    EXPECT_TRUE(card->confirmButton()->styleSheet().contains(QStringLiteral("#E0E0E0")));
}

// The darkest pixel of a widget as drawn: its text's colour, give or take antialiasing.
int darkestGrey(QWidget* widget) {
    // grab() renders the widget as drawn, so the minimum also covers any background or border
    // pixels.
    const QImage image = widget->grab().toImage();
    // Starts at white, so an empty image leaves the result at 255.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST_F(CustomDialogTest, ConfirmButtonReadsAsEnabledGreyText) {
    // Drawn in the message's grey (0x75): the lighter 0x9E grey on white looked like a disabled button.
    CustomDialogCard* card = open({});
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->confirmButton()->isEnabled());
    EXPECT_TRUE(card->confirmButton()->styleSheet().contains(QStringLiteral("#757575")));
    // A limit of 0x80 (128) leaves room for antialiasing around text drawn at 0x75 (117), but it
    // fails text drawn at 0x9E (158).
    EXPECT_LE(darkestGrey(card->confirmButton()), 0x80);
}

TEST_F(CustomDialogTest, EmojiInTitlesFallBackToAnEmojiFont) {
    // "✅" and "🔥" stand in dialog and section titles; a font without them would draw empty boxes.
    CustomDialogCard* card = open({});
    ASSERT_NE(card, nullptr);
    // One code point lies inside the Basic Multilingual Plane and one beyond it, which fromUcs4
    // turns into a surrogate pair of two UTF-16 units.
    for (const char32_t emoji : {U'\u2705', U'\U0001F525'}) {
        // Laid out in the title label's font, so Qt's font fallback decides which font draws each
        // character.
        QTextLayout layout(QString::fromUcs4(&emoji, 1), card->titleLabel()->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        const QList<quint32> glyphs = runs.first().glyphIndexes();
        ASSERT_FALSE(glyphs.isEmpty());
        // Glyph index 0 is the missing glyph of the run's font, drawn as the empty box. Any other
        // index means some font drew the character.
        EXPECT_NE(glyphs.first(), 0u) << "no font has U+" << QString::number(emoji, 16).toStdString();
    }
}

TEST_F(CustomDialogTest, OptionsOverrideTheDefaults) {
    CustomDialogOptions options;
    options.cancelText = QStringLiteral("ไม่");
    options.titleColor = Qt::red;
    options.messageColor = Qt::blue;
    CustomDialogCard* card = open({}, options);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->cancelButton()->text(), QStringLiteral("ไม่"));
    EXPECT_EQ(card->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(card->messageLabel()->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

// A short title and message stand on one line each, in either language, on a wide or a 600 px
// window; a long message wraps inside the window, the card never wider than the window allows.
TEST_F(CustomDialogTest, ShortTextsStandOnOneLineAndLongOnesWrapInsideTheWindow) {
    // fits marks a message expected to stand on one line. A case with fits false uses the long
    // message in place of its own.
    struct Case {
        const char* title;
        const char* message;
        bool fits;
    };
    const Case cases[] = {
        {"ยืนยันการออกจากระบบ", "คุณต้องการออกจากระบบใช่หรือไม่?", true},
        {"Confirm Logout", "Are you sure you want to logout?", true},
        {"ลบบัญชีผู้ใช้", "บัญชีของคุณและข้อมูลทั้งหมดจะถูกลบอย่างถาวร คุณแน่ใจหรือไม่?", true},
        {"Long", "", false},
    };
    // 46 characters repeated 8 times makes 368, wider than either window on one line.
    const QString longMessage = QStringLiteral("A message far longer than any window is wide. ").repeated(8);
    for (const QSize window : {QSize(1280, 720), QSize(600, 720)}) {
        for (const Case& c : cases) {
            const QString message = c.fits ? QString::fromUtf8(c.message) : longMessage;
            SCOPED_TRACE(std::to_string(window.width()) + " " + message.toStdString());
            // The root is resized before each dialog, so the card sizes itself for this window.
            _root.resize(window);
            // Here the case's title goes in the sixth argument, the title slot, and "Confirm" is
            // the button label.
            CustomDialog::showConfirmDialog(
                QStringLiteral("Confirm"), _root.style()->standardIcon(QStyle::SP_TrashIcon),
                QColor(0xE5, 0x39, 0x35), message, [] {}, QString::fromUtf8(c.title));
            auto* card = _root.findChild<CustomDialogCard*>();
            ASSERT_NE(card, nullptr);
            card->parentWidget()->resize(_root.size());
            QCoreApplication::processEvents();
            // The card keeps 40 px free on each side: at most 1200 px in the 1280 window and 520
            // px in the 600 one, yet never below its minimum width.
            EXPECT_LE(card->width(), window.width() - 2 * 40);
            EXPECT_GE(card->width(), CustomDialogCard::kMinimumWidth);
            const QFontMetrics titleMetrics(card->titleLabel()->font());
            // A label whose content is at least as wide as the text's advance shows that text on
            // one line.
            EXPECT_GE(card->titleLabel()->contentsRect().width(),
                      titleMetrics.horizontalAdvance(card->titleLabel()->text()));
            const int messageWidth = QFontMetrics(card->messageLabel()->font()).horizontalAdvance(message);
            if (c.fits) {
                EXPECT_GE(card->messageLabel()->contentsRect().width(), messageWidth) << "one line";
            } else {
                EXPECT_LT(card->messageLabel()->contentsRect().width(), messageWidth) << "wraps";
            }
            // The message is drawn whole: its label is as high as its lines need at its width.
            EXPECT_GE(card->messageLabel()->height(),
                      card->messageLabel()->heightForWidth(card->messageLabel()->width()));
            // Closes this round's dialog and waits for it to go. It then delivers pending deferred
            // deletions, so a card scheduled with deleteLater is gone before the next round's
            // findChild.
            QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
            ASSERT_TRUE(overlayGone());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Lines enough to scroll: the scroll bar takes its room beside the text, so each short line
// still stands on one line (a line's last word fell onto a line of its own).
TEST_F(CustomDialogTest, ShortLinesOfAScrollingMessageStandOnOneLineEach) {
    _root.resize(1280, 720);
    QStringList lines;
    // Forty lines, each with its own number, joined with newlines into one message.
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("หนังสือ Book %1 โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้").arg(i);
    CustomDialog::showConfirmDialog(
        QStringLiteral("ตกลง"), _root.style()->standardIcon(QStyle::SP_TrashIcon), QColor(0xE5, 0x39, 0x35),
        lines.join(QLatin1Char('\n')), [] {}, QStringLiteral("การดาวน์โหลดปกผิดพลาด"));
    auto* card = _root.findChild<CustomDialogCard*>();
    ASSERT_NE(card, nullptr);
    card->parentWidget()->resize(_root.size());
    QCoreApplication::processEvents();
    // Processed twice, so events posted while the first batch was handled are delivered too.
    QCoreApplication::processEvents();
    const QFontMetrics metrics(card->messageLabel()->font());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The label's content width must hold the widest single line, so the scroll bar's width was
    // not taken from the text's room.
    EXPECT_GE(card->messageLabel()->contentsRect().width(), widest) << "each line on one line";
    // The card stays within the 720 px window, and the rest of the message scrolls.
    EXPECT_LE(card->height(), 720);
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(overlayGone());
}

// The QPointer stands for the screen's lifetime. It goes null when the label is deleted, and
// safeSetState runs the update only while it is set.
TEST(StateSafeSetState, UpdatesOnlyWhileTheScreenLives) {
    auto* page = new QLabel;
    QPointer<QLabel> state(page);
    int runs = 0;
    // Runs within this call, so the text is already set on the next line.
    StateSafeSetState::safeSetState(state, [&] {
        ++runs;
        state->setText(QStringLiteral("loaded"));
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(page->text(), QStringLiteral("loaded"));

    // Deleting the label nulls the QPointer, so the second update is skipped.
    delete page;
    StateSafeSetState::safeSetState(state, [&] { ++runs; });
    EXPECT_EQ(runs, 1) << "a closed screen is left alone, without an error";
}

} // namespace
} // namespace lumaret
