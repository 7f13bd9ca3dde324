// The QR scanner page pushed for a result: the first code read closes it with its text, and
// nothing else does (no code, a second code, a missing camera, the back button).
#include "shared/widgets/qr_scanner_page.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"

#include "qr_test_images.h"
#include "tests/support/await.h"

#include <QLabel>
#include <QMediaDevices>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumaret {
namespace {

using Outcome = std::shared_ptr<std::optional<QVariant>>;

// Awaits the page's result and stores it. The shared outcome outlives the test body, since the
// coroutine may finish only during TearDown.
QCoro::Task<> collect(QCoro::Task<QVariant> task, Outcome out) {
    QVariant result = co_await std::move(task);
    out->emplace(std::move(result));
}

// Each test starts with a fresh navigation service over a shown 400×700 root, with a base page at
// /store beneath the scanner.
class QRScannerPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        _root.resize(400, 700);
        _navigation.emplace(std::make_unique<NavigationService>());
        NavigationService::current().attach(&_root);
        _root.show();
        _base = new QWidget;
        // The base page lets the tests see that a close pops only the scanner and never the page
        // beneath it.
        NavigationService::current().push(_base, QStringLiteral("/store"));
    }
    void TearDown() override {
        _navigation.reset();
        // Let every waiting caller see its page go before the test's storage does.
        test::spinUntil([this] {
            // An outcome without a value means its caller is still waiting. The spin goes on until
            // every outcome has a value or the wait ends.
            for (const Outcome& o : _outcomes)
                if (!o->has_value())
                    return false;
            return true;
        });
    }

    // Pushes the page the way a caller does and returns where its result will land.
    Outcome open(QRScannerPage* page) {
        // Each outcome is also kept in _outcomes, so TearDown can wait for it.
        auto out = std::make_shared<std::optional<QVariant>>();
        _outcomes.push_back(out);
        // The push runs detached, so open returns while the page is still waiting for its result.
        fireAndForget(
            collect(NavigationService::current().pushForResult(page, QStringLiteral("/qr_scanner")), out),
            QStringLiteral("test: scanner result"));
        return out;
    }
    // A page that has no camera on any machine, so only fed pictures reach it.
    static QRScannerPage* cameraless() { return new QRScannerPage(QCameraDevice()); }

    // True once the page's result has landed, even an empty QVariant.
    static bool arrives(const Outcome& out) {
        return test::spinUntil([&] { return out->has_value(); });
    }
    bool onlyBaseLeft() const {
        // Holds when the stack holds only /store and the current page is the base. Because _base
        // is a QPointer, a deleted base fails this too.
        return NavigationService::current().stack() == QStringList{QStringLiteral("/store")} &&
               NavigationService::current().currentPage() == _base;
    }
    // Runs the event loop for a while (for things that must NOT happen).
    static void settle(int ms = 300) {
        // The predicate never holds, so this always runs for the full ms.
        test::spinUntil([] { return false; }, ms);
    }

    QWidget _root;
    QPointer<QWidget> _base;
    std::vector<Outcome> _outcomes;
    std::optional<ScopedOverride<NavigationService>> _navigation;
};

class QRScannerPageTexts : public QRScannerPageTest, public ::testing::WithParamInterface<QString> {};

TEST_P(QRScannerPageTexts, FirstCodeClosesThePageWithItsText) {
    // A QPointer, so the test can see the page deleted after it closes.
    QPointer<QRScannerPage> page = cameraless();
    Outcome result = open(page);
    ASSERT_EQ(NavigationService::current().currentPage(), page.data());

    // The code is placed inside a larger camera-sized frame rather than filling the picture.
    page->processImage(test::sceneWith(test::qrImage(GetParam(), 220), {640, 480}, {300, 200}));

    ASSERT_TRUE(arrives(result));
    EXPECT_EQ(result->value().toString(), GetParam());
    EXPECT_TRUE(onlyBaseLeft());
    EXPECT_TRUE(test::spinUntil([&] { return page.isNull(); }));
}

INSTANTIATE_TEST_SUITE_P(Texts, QRScannerPageTexts,
                         ::testing::Values(QStringLiteral("LM1234567890"), QStringLiteral("รหัสรับหนังสือ LM๑๒๓"),
                                           QStringLiteral("https://example.test/claim?code=AB12")));

TEST_F(QRScannerPageTest, PictureWithoutCodeLeavesItOpenAndScanning) {
    QPointer<QRScannerPage> page = cameraless();
    Outcome result = open(page);
    page->processImage(test::blankImage());
    // Reading runs in the background: the page reports decoding right after processImage returns.
    ASSERT_TRUE(page->isDecoding());
    ASSERT_TRUE(test::spinUntil([&] { return !page->isDecoding(); }));
    // Extra time, to be sure no late result arrives.
    settle(100);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(NavigationService::current().currentPage(), page.data());

    // Still scanning: the next picture with a code is read.
    page->processImage(test::qrImage(QStringLiteral("LATER")));
    ASSERT_TRUE(arrives(result));
    EXPECT_EQ(result->value().toString(), QStringLiteral("LATER"));
}

TEST_F(QRScannerPageTest, TwoCodesFedQuicklyCloseItOnce) {
    QPointer<QRScannerPage> page = cameraless();
    Outcome result = open(page);
    page->processImage(test::qrImage(QStringLiteral("FIRST")));
    // Arrives while the first picture is being read: shown, not read.
    page->processImage(test::qrImage(QStringLiteral("SECOND")));

    ASSERT_TRUE(arrives(result));
    EXPECT_EQ(result->value().toString(), QStringLiteral("FIRST"));
    if (page) // closed but not yet deleted: still deaf to codes
        page->processImage(test::qrImage(QStringLiteral("THIRD")));
    // Gives any second result or second close time to happen.
    settle();
    // A second close would have popped the page beneath.
    EXPECT_TRUE(onlyBaseLeft());
    EXPECT_TRUE(page.isNull());
}

TEST_F(QRScannerPageTest, BackButtonClosesWithNoResult) {
    QPointer<QRScannerPage> page = cameraless();
    Outcome result = open(page);
    // The back button is found by its object name.
    auto* back = page->findChild<QToolButton*>(QStringLiteral("qrScannerBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(arrives(result));
    // An invalid QVariant is the no-result outcome.
    EXPECT_FALSE(result->value().isValid());
    EXPECT_TRUE(onlyBaseLeft());
}

TEST_F(QRScannerPageTest, PageClosedWhileReadingIgnoresTheCode) {
    QPointer<QRScannerPage> page = cameraless();
    Outcome result = open(page);
    page->processImage(test::qrImage(QStringLiteral("TOO_LATE")));
    // The read is still under way when the back button is pressed.
    ASSERT_TRUE(page->isDecoding());
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("qrScannerBack")), Qt::LeftButton);

    ASSERT_TRUE(arrives(result));
    EXPECT_FALSE(result->value().isValid());
    // Lets the read finish. Its code must not pop the base page as well.
    settle();
    EXPECT_TRUE(onlyBaseLeft());
}

TEST_F(QRScannerPageTest, CodeReadUnderADialogDoesNotCloseTheDialogOrThePage) {
    QPointer<QRScannerPage> page = cameraless();
    Outcome result = open(page);
    // A dialog overlay covers the page before the code is fed.
    NavigationService::current().showDialog(new QLabel(QStringLiteral("?")));
    page->processImage(test::qrImage(QStringLiteral("HIDDEN")));
    ASSERT_TRUE(test::spinUntil([&] { return !page->isDecoding(); }));
    settle(100);
    // After the read, the overlay and the page both remain and no result is given.
    EXPECT_TRUE(NavigationService::current().isOverlayOpen());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(NavigationService::current().currentPage(), page.data());
}

TEST_F(QRScannerPageTest, WithoutACameraShowsWhyAndReturnsNothing) {
    // Runs only on a machine without a video input, since the default-constructed page would
    // otherwise open a real camera.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    QPointer<QRScannerPage> page = new QRScannerPage;
    Outcome result = open(page);

    EXPECT_EQ(page->errorText(), QRScannerPage::noCameraText());
    auto* shown = page->findChild<QLabel*>(QStringLiteral("qrScannerError"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), QRScannerPage::noCameraText());
    EXPECT_FALSE(page->isCameraActive());
    auto* title = page->findChild<QLabel*>(QStringLiteral("qrScannerTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Scan QR Code"));

    // The page stays open with no result: a missing camera does not close it.
    settle();
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(NavigationService::current().currentPage(), page.data());
}

TEST_F(QRScannerPageTest, PictureFillsTheViewBelowTheAppBar) {
    auto* page = cameraless();
    open(page);
    // 456 px high, so a 56 px app bar leaves a 400×400 view below it.
    _root.resize(400, 56 + 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(page->size(), QSize(400, 456));
    // Left half black, right half white: a square view of a 2:1 picture shows its middle.
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    page->processImage(picture);
    const QImage shot = page->grab().toImage();
    // Samples are taken at x 20 and x 380 on the view's middle row, and at the bottom row 398,
    // which is still inside the view.
    EXPECT_EQ(qGray(shot.pixel(20, 56 + 200)), 0);
    EXPECT_EQ(qGray(shot.pixel(380, 56 + 200)), 255);
    EXPECT_EQ(qGray(shot.pixel(20, 56 + 398)), 0);
}

struct CoverCase {
    QSizeF picture, view;
    QRectF expected;
};

class QRScannerCover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(QRScannerCover, KeepsProportionsAndCutsTheOverflowEvenly) {
    EXPECT_EQ(QRScannerPage::coverSourceRect(GetParam().picture, GetParam().view), GetParam().expected);
}

// For 1280×720 into 400×720, the scale is max(400/1280, 720/720) = 1, so a width of 400 is centred
// at (1280 − 400)/2 = 440. For 640×480 into 640×240, a height of 240 sits at (480 − 240)/2 = 120.
// For 300×300 into 600×600, the scale is 2 and the whole picture is taken. An empty picture gives
// an empty rect.
INSTANTIATE_TEST_SUITE_P(Sizes, QRScannerCover,
                         ::testing::Values(CoverCase{{1280, 720}, {400, 720}, {440, 0, 400, 720}},
                                           CoverCase{{640, 480}, {640, 240}, {0, 120, 640, 240}},
                                           CoverCase{{300, 300}, {600, 600}, {0, 0, 300, 300}},
                                           CoverCase{{0, 0}, {600, 600}, {}}));

} // namespace
} // namespace lumaret
