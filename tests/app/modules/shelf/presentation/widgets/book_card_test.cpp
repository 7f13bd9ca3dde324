// The home page's book card and digital-book strip: the sizes they are built for, their texts
// and fall-backs, and where a tap leads (the detail page, or the digital-book web site).
#include "modules/shelf/presentation/controllers/book_detail_controller.h"
#include "modules/shelf/presentation/pages/book_detail_page.h"
#include "modules/shelf/presentation/widgets/book_card.h"
#include "modules/shelf/presentation/widgets/book_card_strip.h"
#include "modules/shelf/presentation/widgets/digital_books_shelf.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "shared/widgets/line_icon.h"

#include "core/constants/app_config.h"
#include "platform/images/network_image_widget.h"
#include "platform/navigation/navigation_service.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/modules/shelf/presentation/widgets/launcher_recorder.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Builds a minimal book record. The code is always stored under "f10", even when it is null. A
// null title or publisher leaves its key out, so book(QString(), QString(), QString()) yields a
// record holding only an empty code. The publisher's name is nested as "f04" inside "q58t040".
QJsonObject book(const QString& code, const QString& title = QStringLiteral("A Title"),
                 const QString& publisher = QStringLiteral("Quill House")) {
    QJsonObject record{{"f10", code}};
    if (!title.isNull())
        record.insert("f04", title);
    if (!publisher.isNull())
        record.insert("q58t040", QJsonObject{{"f04", publisher}});
    return record;
}

// Each test starts on a navigation stack holding only /home, whose page is a blank QWidget.
// Opening the detail page then shows up as a new top page, and a launch to the site shows up as a
// stack still equal to {"/home"}. The 800x600 root gives widgets parented to it room to lay out.
class BookCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.navigate({{QStringLiteral("/home"), [](const RouteSettings&) { return new QWidget; }, {}, {}}});
        NavigationService::current().offAllNamed(QStringLiteral("/home"));
        app.root.resize(800, 600);
    }
    // The page on top of the navigation stack, which a tap on a plain card is expected to change.
    QWidget* top() const { return NavigationService::current().currentPage(); }

    // Covers and the site go nowhere real: a closed loopback port and an https address.
    test::TestSettings settings{QJsonObject{{"archiveServerUrl", "http://127.0.0.1:9"},
                                            {"digitalBookSiteUrl", "https://digital.example.test/books"}}};
    // Members are constructed in declaration order, so the app is built after settings holds the
    // loopback archive server and the site address, and the recorder is destroyed first.
    test::SignedOutApp app;
    test::LauncherRecorder launcher;
};

TEST_F(BookCardTest, aCardIsBuiltForItsWidthAndDecodesItsCoverAtOnePointEightTimesIt) {
    // cardWidth, when set, overrides the default; otherwise a card is 140 wide, or 180 when
    // isWide. The decode width is 1.8 times the built width: 140 gives 252, 180 gives 324, 320
    // gives 576 and 240 gives 432.
    struct Case {
        const char* name;
        bool isWide;
        std::optional<double> cardWidth;
        double built;
        int decoded;
    };
    const Case cases[] = {
        {"narrow grid card", false, std::nullopt, 140, 252}, {"wide grid card", true, std::nullopt, 180, 324},
        {"narrow best seller", false, 140, 140, 252},        {"wide digital card", true, 320, 320, 576},
        {"narrow digital card", false, 240, 240, 432},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookCardOptions options;
        options.isWide = c.isWide;
        options.cardWidth = c.cardWidth;
        BookCard card(book("EB1001"), options);
        EXPECT_DOUBLE_EQ(card.cardWidth(), c.built);
        EXPECT_EQ(card.coverDecodeWidth(), c.decoded);
        EXPECT_EQ(card.width(), static_cast<int>(c.built));
        // The cover keeps its aspect ratio at the card's width.
        EXPECT_EQ(card.cover()->height(), qRound(c.built / 0.72));
        // Wide cards use 14 px titles and 12 px publishers; narrow cards use 12 and 10.
        EXPECT_EQ(card.titleLabel()->font().pixelSize(), c.isWide ? 14 : 12);
        EXPECT_EQ(card.publisherLabel()->font().pixelSize(), c.isWide ? 12 : 10);
    }
}

TEST_F(BookCardTest, theCoverRoundsItsTopCornersOnly) {
    BookCard card(book("EB1001"), BookCardOptions{});
    NetworkImageWidget* cover = card.cover();
    EXPECT_TRUE(cover->roundsTopOnly());
    // The render starts from a fully transparent image, so a corner still at alpha 0 was left
    // unpainted by the cover's clip, while 255 means it was fully painted over.
    QImage drawn(cover->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    cover->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const int w = drawn.width();
    const int h = drawn.height();
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "top left is round";
    EXPECT_EQ(qAlpha(drawn.pixel(w - 1, 0)), 0) << "top right is round";
    EXPECT_EQ(qAlpha(drawn.pixel(0, h - 1)), 255) << "bottom left is square";
    EXPECT_EQ(qAlpha(drawn.pixel(w - 1, h - 1)), 255) << "bottom right is square";
}

TEST_F(BookCardTest, missingValuesShowTheirFallBacksAndServiceTextStaysPlain) {
    BookCardOptions options;
    options.isHot = true;
    options.showBookmark = true;
    // An empty code with no title or publisher, built with the hot badge and bookmark turned on,
    // so every fall-back and both optional decorations show at once.
    BookCard bare(book(QString(), QString(), QString()), options);
    EXPECT_EQ(bare.title(), QStringLiteral("ไม่ระบุชื่อ"));
    EXPECT_EQ(bare.publisher(), QStringLiteral("Brindlewick"));
    EXPECT_EQ(bare.coverUrl(), AppConfig::placeholderImageUrl());
    EXPECT_FALSE(bare.sampleButton()->isEnabled()) << "no code, no sample";
    ASSERT_NE(bare.hotBadge(), nullptr);
    EXPECT_EQ(bare.hotBadge()->text(), QStringLiteral("HOT"));
    EXPECT_NE(bare.bookmark(), nullptr);

    // The cover URL is the archive server, then /covers/, the percent-encoded code and .jpg, so "A
    // B" becomes A%20B. Markup in the title stays literal text, and default options build neither
    // badge nor bookmark.
    BookCard marked(book(QStringLiteral("A B"), QStringLiteral("<b>Bold</b>")), {});
    EXPECT_EQ(marked.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(marked.title(), QStringLiteral("<b>Bold</b>"));
    EXPECT_EQ(marked.coverUrl(), QStringLiteral("http://127.0.0.1:9/covers/A%20B.jpg"));
    EXPECT_EQ(marked.hotBadge(), nullptr);
    EXPECT_EQ(marked.bookmark(), nullptr);
    EXPECT_TRUE(marked.sampleButton()->isEnabled());
}

TEST_F(BookCardTest, aTapOpensTheDetailPageAndADigitalCardOpensTheSiteInstead) {
    struct Case {
        const char* name;
        QJsonObject record;
        bool digital;
        bool viaButton;
    };
    // Plain cards open the detail page whether tapped or through the sample button, even without a
    // code; digital cards launch the site either way and push no page.
    const Case cases[] = {
        {"card", book("EB1001"), false, false},
        {"sample button", book("EB1001"), false, true},
        {"card without a code", book(QString()), false, false},
        {"digital card", book("DB1009"), true, false},
        {"digital sample button", book("DB1009"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a case sees only its own navigation and launches.
        NavigationService::current().offAllNamed(QStringLiteral("/home"));
        launcher.calls.clear();
        BookCardOptions options;
        options.isDigital = c.digital;
        auto* card = new BookCard(c.record, options, &app.root);
        card->resize(140, 260);
        if (c.viaButton)
            card->sampleButton()->click();
        else
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(70, 40));
        if (c.digital) {
            // The launch reaches the recorder as a channel message, so the event loop is spun
            // until it lands instead of being checked at once.
            ASSERT_TRUE(test::spinUntil([this] { return !launcher.calls.isEmpty(); }));
            // One call, recorded as method, address and mode: the site is opened in an external
            // application.
            EXPECT_EQ(launcher.calls,
                      QStringList{"launch https://digital.example.test/books externalApplication"});
            EXPECT_EQ(NavigationService::current().stack(), QStringList{"/home"});
        } else {
            auto* detail = qobject_cast<BookDetailPage*>(top());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->controller().book(), c.record);
            EXPECT_TRUE(launcher.calls.isEmpty());
        }
        delete card;
    }
}

TEST_F(BookCardTest, cardsShareIconsDrawnOncePerNameColourAndSize) {
    BookCardOptions options;
    options.showBookmark = true;
    BookCard first(book("EB1001"), options);
    BookCard second(book("EB1002"), options);
    // Two cards built with the same options show the very same icon and pixmap, as their equal
    // cache keys prove.
    EXPECT_EQ(first.sampleButton()->icon().cacheKey(), second.sampleButton()->icon().cacheKey());
    EXPECT_EQ(first.bookmark()->pixmap().cacheKey(), second.bookmark()->pixmap().cacheKey());

    struct Case {
        const char* name;
        QIcon other;
        bool same;
    };
    // The reference icon. Each case below changes exactly one of name, colour and size, and only
    // the unchanged request may share its cache key.
    const QIcon bookmark = ShelfIcons::make(QStringLiteral("bookmark"), Qt::white, 22);
    const Case cases[] = {
        {"the same again", ShelfIcons::make(QStringLiteral("bookmark"), Qt::white, 22), true},
        {"another colour", ShelfIcons::make(QStringLiteral("bookmark"), Qt::black, 22), false},
        {"another size", ShelfIcons::make(QStringLiteral("bookmark"), Qt::white, 24), false},
        {"another name", ShelfIcons::make(QStringLiteral("book"), Qt::white, 22), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.other.isNull());
        EXPECT_EQ(c.other.cacheKey() == bookmark.cacheKey(), c.same);
    }
    EXPECT_EQ(LineIcon::make(QStringLiteral("person"), Qt::black, 20).cacheKey(),
              LineIcon::make(QStringLiteral("person"), Qt::black, 20).cacheKey());
    // An unknown name yields a null icon rather than a drawing.
    EXPECT_TRUE(ShelfIcons::make(QStringLiteral("no such icon"), Qt::black, 20).isNull());
}

TEST_F(BookCardTest, theDigitalStripBuildsItsCardsAsTheyComeIntoView) {
    QJsonArray entries;
    for (int i = 0; i < 20; ++i)
        entries.append(book("DB" + QString::number(1000 + i), "Digital " + QString::number(i)));
    auto* strip = new DigitalBooksShelf(entries, true, &app.root);
    // Sized to the wide strip's own height and 800 px across, so only a few 320 px cards fit in
    // view.
    strip->resize(800, DigitalBooksShelf::stripHeight(true));
    app.root.show();
    strip->show();
    // A few passes of the event loop let the strip lay out and build the cards that came into
    // view.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    BookCardStrip* row = strip->scrollArea();
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->builtCard(0), nullptr) << "the first cards are in view";
    EXPECT_NE(row->builtCard(0)->cover()->state(), NetworkImageWidget::State::Empty);
    EXPECT_EQ(row->builtCard(19), nullptr) << "the last is far to the right";
    // Far fewer than the 20 cards are built.
    EXPECT_LT(row->builtCount(), 8);
    // 16 px from the side, 10 px before the card and 6 above it.
    EXPECT_EQ(row->builtCard(0)->geometry().topLeft(), QPoint(26, 6));
    EXPECT_EQ(row->builtCard(0)->width(), 320);

    // Jumping straight to the end builds the last cards and asks for their covers. Cards the view
    // never showed, such as card 10, stay unbuilt.
    row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    BookCard* last = row->builtCard(19);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->title(), QStringLiteral("Digital 19"));
    EXPECT_TRUE(last->isVisible());
    EXPECT_NE(last->cover()->state(), NetworkImageWidget::State::Empty) << "its cover was asked for";
    EXPECT_EQ(row->builtCard(10), nullptr) << "passed over in one jump";
    delete strip;
}

TEST_F(BookCardTest, theDigitalStripShowsOneLandscapeCardPerEntryOrTheEmptyText) {
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        // With no entries the strip shows only the empty text. It is 380 high when wide and 240
        // when narrow.
        DigitalBooksShelf empty(QJsonArray{}, wide);
        ASSERT_NE(empty.emptyLabel(), nullptr);
        EXPECT_EQ(empty.emptyLabel()->text(), QStringLiteral("ไม่มีข้อมูลหนังสือ"));
        EXPECT_EQ(empty.height(), wide ? 380 : 240);
        EXPECT_EQ(empty.cardCount(), 0);

        // An entry with a nested record shows that record; a bare record shows itself.
        const QJsonArray entries{QJsonObject{{"q58t050", book("DB1009", "Nested")}}, book("DB1010", "Bare")};
        DigitalBooksShelf strip(entries, wide);
        EXPECT_EQ(strip.emptyLabel(), nullptr);
        // With cards the wide strip is 290 high; the narrow one stays 240, the same as its empty
        // state.
        EXPECT_EQ(strip.height(), wide ? 290 : 240);
        ASSERT_EQ(strip.cardCount(), 2);
        EXPECT_EQ(strip.card(0)->title(), "Nested");
        EXPECT_EQ(strip.card(1)->title(), "Bare");
        for (int i = 0; i < 2; ++i) {
            // Every strip card is a digital landscape card with no badge or bookmark. Its cover
            // ratio is 1.78, and it is 320 wide in a wide strip or 240 in a narrow one.
            const BookCardOptions& options = strip.card(i)->options();
            EXPECT_TRUE(options.isDigital);
            EXPECT_FALSE(options.isHot);
            EXPECT_FALSE(options.showBookmark);
            EXPECT_DOUBLE_EQ(options.coverAspectRatio, 1.78);
            EXPECT_DOUBLE_EQ(strip.card(i)->cardWidth(), wide ? 320 : 240);
        }
    }
}

} // namespace
} // namespace lumaret
