// Highlight strokes: the stored form, the painter's curves and caps on an image, the layer that
// paints a page's strokes, the pen and eraser steps and the rows they leave.
#include "modules/shelf/presentation/widgets/highlight_layer.h"
#include "modules/shelf/presentation/widgets/highlight_line.h"
#include "modules/shelf/presentation/widgets/highlight_painter.h"
#include "modules/shelf/presentation/widgets/highlight_session.h"
#include "modules/shelf/presentation/widgets/highlight_toolbar.h"

#include "tests/app/modules/shelf/presentation/annotations/annotation_screen.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

namespace lumaret {
namespace {

// Half-opaque yellow with alpha 0x80. The pen test expects it, with width 15, on a stroke drawn
// without choosing a colour, and the painter test finds its alpha near 128.
const QColor kYellow(0xFF, 0xEB, 0x3B, 0x80);

// Builds the exact text a highlight row stores, the strokes as one compact JSON array, so row
// content can be compared string to string.
QString rowOf(const QList<HighlightLine>& strokes) {
    QJsonArray array;
    for (const HighlightLine& s : strokes)
        array.append(s.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The image size is also the paint area, so fractional points scale to it. A transparent start
// means any alpha found afterwards came from the strokes.
QImage paintOn(const QSize& size, const QList<HighlightLine>& lines,
               std::shared_ptr<const HighlightLine> current = nullptr) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    HighlightPainter(lines, std::move(current)).paint(painter, QSizeF(size));
    return image;
}

// Counts a pixel only above alpha 60, so faint anti-aliased fringes at a stroke's edge do not
// count as ink.
bool inked(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) > 60;
}

// The painted rows of one column: how thick the stroke is where it crosses x.
int thicknessAt(const QImage& image, int x) {
    // Every inked row of the column counts, so a second stroke crossing x would add to the result.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += inked(image, x, y) ? 1 : 0;
    return rows;
}

TEST(HighlightLine, JsonHasTheStoredShapeAndReadsBack) {
    const HighlightLine line{
        {QPointF(0.125, 0.5), QPointF(1.25, -0.5)}, QColor(0x12, 0x34, 0x56, 0x80), 12.5};
    const QJsonObject json = line.toJson();
    // QJsonObject::keys() is sorted, so this checks the exact set of three keys, not the order
    // they were written in.
    EXPECT_EQ(json.keys(), (QStringList{"color", "points", "strokeWidth"}));
    // The colour is one unsigned integer in ARGB order: alpha 0x80 in the top byte, then red 0x12,
    // green 0x34 and blue 0x56.
    EXPECT_EQ(json.value("color").toInteger(), 0x80123456);
    EXPECT_EQ(json.value("strokeWidth").toDouble(), 12.5);
    const QJsonObject first = json.value("points").toArray().at(0).toObject();
    EXPECT_EQ(first.keys(), (QStringList{"dx", "dy"}));
    EXPECT_EQ(first.value("dx").toDouble(), 0.125);

    // Through the text a row stores, not just the object.
    const QJsonDocument stored = QJsonDocument::fromJson(rowOf({line}).toUtf8());
    EXPECT_EQ(HighlightLine::fromJson(stored.array().at(0).toObject()), line);
    // A whole-number width written by another writer is still a width.
    const HighlightLine whole = HighlightLine::fromJson(
        QJsonDocument::fromJson(R"({"points":[{"dx":0,"dy":1}],"color":4294967295,"strokeWidth":15})")
            .object());
    EXPECT_EQ(whole.strokeWidth, 15.0);
    EXPECT_EQ(whole.color, QColor(Qt::white));
}

TEST(HighlightLine, MalformedObjectsAreRefusedWithAClearError) {
    // Each object breaks one rule: keys missing, points not an array, a coordinate that is text or
    // absent, a point that is not an object, a colour negative, above 0xFFFFFFFF, fractional or
    // text, or a width missing or text.
    const char* cases[] = {
        R"({})",
        R"({"points":3,"color":1,"strokeWidth":1})",
        R"({"points":[{"dx":"a","dy":0}],"color":1,"strokeWidth":1})",
        R"({"points":[{"dx":0}],"color":1,"strokeWidth":1})",
        R"({"points":[5],"color":1,"strokeWidth":1})",
        R"({"points":[],"color":-1,"strokeWidth":1})",
        R"({"points":[],"color":4294967296,"strokeWidth":1})",
        R"({"points":[],"color":1.5,"strokeWidth":1})",
        R"({"points":[],"color":"red","strokeWidth":1})",
        R"({"points":[],"color":1})",
        R"({"points":[],"color":1,"strokeWidth":"wide"})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(HighlightLine::fromJson(QJsonDocument::fromJson(text).object()), HighlightFormatError);
    }
}

// Derives from the shared screen fixture to get its reader controller and notes store; it adds
// nothing of its own.
class HighlightRows : public test::AnnotationScreen {};

TEST_F(HighlightRows, malformedRowsAreSkippedAndTheGoodOnesKeepTheirOrder) {
    const HighlightLine a{{QPointF(0.1, 0.1), QPointF(0.2, 0.2)}, kYellow, 10};
    const HighlightLine b{{QPointF(0.3, 0.3), QPointF(0.4, 0.4)}, QColor(0, 0, 255, 128), 20};
    const HighlightLine c{{QPointF(0.5, 0.5)}, kYellow, 5};
    // All eight rows go to page 3. Only the first and the last two parse: a, then b and c, while
    // the empty array adds nothing. Every other row is dropped without failing the load.
    const QString rows[] = {
        rowOf({a}),
        QStringLiteral("not json"),
        QStringLiteral("{\"points\":[]}"), // an object, not the array a row holds
        QStringLiteral("[{\"points\":[{\"dx\":1}],\"color\":1,\"strokeWidth\":1}]"),
        QStringLiteral("[5]"),
        QString(),
        rowOf({b, c}), // several strokes in one row are all read
        QStringLiteral("[]"),
    };
    for (const QString& row : rows)
        test::await(services.notes->insertHighlight(kBook, 3, row));
    // Reads every row of the book back into pageHighlights, keyed by page index, in stored order.
    test::await(reader->loadHighlightsFromDB());
    EXPECT_EQ(reader->pageHighlights.value(3), (QList<HighlightLine>{a, b, c}));
}

TEST(HighlightPainter, theCurveRunsThroughTheMidpointsAndCutsTheCorner) {
    // (20,100) -> (100,20) -> (180,100) on a 200 × 200 page, 4 px wide.
    const HighlightLine line{{QPointF(0.1, 0.5), QPointF(0.5, 0.1), QPointF(0.9, 0.5)}, Qt::black, 4};
    // Scaled to 200 px the points are (20,100), (100,20) and (180,100), with midpoints (60,60) and
    // (140,60). The quadratic from (60,60) through control (100,20) to (140,60) has its middle at
    // 0.25·60 + 0.5·20 + 0.25·60 = 40, hence (100,40).
    const QImage image = paintOn(QSize(200, 200), {line});
    EXPECT_TRUE(inked(image, 60, 60)) << "the midpoint of the first two points";
    EXPECT_TRUE(inked(image, 140, 60)) << "the midpoint of the last two points";
    EXPECT_TRUE(inked(image, 100, 40)) << "the curve's middle, controlled by the corner";
    EXPECT_FALSE(inked(image, 100, 22)) << "the corner point itself is not reached";
    // The path also reaches the real first and last points, not only the midpoints, so both ends
    // of the stroke are drawn.
    EXPECT_TRUE(inked(image, 20, 100));
    EXPECT_TRUE(inked(image, 179, 100)) << "a straight end to the last point";
}

TEST(HighlightPainter, endsAreRoundAndTheWidthIsInPixelsWhileThePointsFollowTheSize) {
    const HighlightLine line{{QPointF(0.25, 0.5), QPointF(0.75, 0.5)}, Qt::black, 20};
    const QImage image = paintOn(QSize(200, 100), {line});
    // The end at (150, 50) with radius 10: a round cap reaches 8 px on along the axis but not the
    // corner a square cap would fill; a flat cap would reach neither.
    EXPECT_TRUE(inked(image, 157, 50));
    EXPECT_FALSE(inked(image, 157, 42));
    EXPECT_FALSE(inked(image, 163, 50));
    // At x = 100 the 20 px pen centred on y = 50 covers rows 40 to 59, exactly 20 rows above the
    // alpha cutoff.
    EXPECT_EQ(thicknessAt(image, 100), 20);

    const QImage twice = paintOn(QSize(400, 200), {line});
    // On a 400 px width the start lies at 0.25·400 = 100 with a 10 px cap, so x = 105 is inked and
    // x = 85 is not.
    EXPECT_TRUE(inked(twice, 105, 100)) << "the stroke starts a quarter across at any size";
    EXPECT_FALSE(inked(twice, 85, 100));
    EXPECT_EQ(thicknessAt(twice, 200), 20) << "the pen width is logical pixels, not a fraction";
}

TEST(HighlightPainter, colourAndOrderAsStoredAndSinglePointsNeverDrawn) {
    const HighlightLine red{{QPointF(0.1, 0.5), QPointF(0.9, 0.5)}, QColor(255, 0, 0), 10};
    const auto blue = std::make_shared<const HighlightLine>(
        HighlightLine{{QPointF(0.5, 0.1), QPointF(0.5, 0.9)}, QColor(0, 0, 255), 10});
    const HighlightLine dot{{QPointF(0.2, 0.2)}, QColor(0, 255, 0), 30};
    const HighlightLine faint{{QPointF(0.1, 0.8), QPointF(0.9, 0.8)}, kYellow, 10};
    const QImage image = paintOn(QSize(100, 100), {red, dot, faint}, blue);
    // The stroke in progress is painted after the stored list, so at the crossing its blue covers
    // the red.
    EXPECT_EQ(image.pixelColor(50, 50), QColor(0, 0, 255)) << "the stroke in progress lies on top";
    EXPECT_EQ(image.pixelColor(20, 50), QColor(255, 0, 0));
    // Even with a 30 px width, which a round cap would make a large disc, a one-point stroke
    // leaves no ink at all.
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0) << "one point is stored but not drawn";
    // kYellow's alpha is 0x80, that is 128; the tolerance of 2 allows for premultiplied rounding.
    EXPECT_NEAR(qAlpha(image.pixel(20, 80)), 128, 2) << "half-opaque pen colours stay half-opaque";
}

TEST(HighlightPainter, repaintsUnlessTheSameListAndTheSameStrokeInProgress) {
    const QList<HighlightLine> lines{{{QPointF(0, 0), QPointF(1, 1)}, kYellow, 15}};
    const auto current = std::make_shared<const HighlightLine>(lines.first());
    const HighlightPainter painter(lines, current);
    // The comparison is by identity: the same shared list data and the same stroke pointer mean no
    // repaint.
    EXPECT_FALSE(HighlightPainter(lines, current).shouldRepaint(painter));
    QList<HighlightLine> equalButNew = lines;
    // detach gives the copy its own storage, so its contents stay equal while it no longer shares
    // data with lines.
    equalButNew.detach();
    EXPECT_TRUE(HighlightPainter(equalButNew, current).shouldRepaint(painter)) << "equal is not the same";
    EXPECT_TRUE(
        HighlightPainter(lines, std::make_shared<const HighlightLine>(*current)).shouldRepaint(painter));
    EXPECT_TRUE(HighlightPainter(lines, nullptr).shouldRepaint(painter));
}

TEST_F(HighlightRows, theLayerPaintsItsPageAndLetsPointersThroughUntilAModeIsOn) {
    reader->pageHighlights[2] = {{{QPointF(0.1, 0.5), QPointF(0.9, 0.5)}, QColor(255, 0, 0), 10}};
    QWidget page;
    page.resize(300, 400);
    HighlightLayer layer(*reader, 2, &page);
    HighlightLayer other(*reader, 3, &page);
    layer.resize(300, 400);
    other.resize(300, 400);
    // Without a session the layer lets mouse input pass through to the page widget below it.
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    QImage shot = layer.grab().toImage();
    EXPECT_EQ(shot.pixelColor(150, 200), QColor(255, 0, 0));
    // Only page 2 has strokes, so the layer bound to page 3 grabs fully transparent.
    EXPECT_EQ(qAlpha(other.grab().toImage().pixel(150, 200)), 0) << "another page's layer stays empty";

    // Cleared through the controller: the layer follows without being told.
    reader->pageHighlights[2] = {};
    // The signal carries the page index; the layer for that page repaints from pageHighlights on
    // its own.
    emit reader->highlightsChanged(2);
    EXPECT_EQ(qAlpha(layer.grab().toImage().pixel(150, 200)), 0);

    HighlightSession session(*reader);
    // Attaching a session alone changes nothing; only pen mode makes the layer take pointer events
    // and show a cross cursor.
    layer.setSession(&session);
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    session.setPenMode();
    EXPECT_FALSE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(layer.cursor().shape(), Qt::CrossCursor);
}

TEST_F(HighlightRows, layersBuiltBeforeTheStoredStrokesArrivePaintThemWhenTheyDo) {
    // The reading page builds its first pages while the rows are still being read.
    QWidget page;
    page.resize(300, 400);
    HighlightLayer first(*reader, 0, &page);
    HighlightLayer second(*reader, 1, &page);
    HighlightLayer empty(*reader, 2, &page);
    for (HighlightLayer* layer : {&first, &second, &empty})
        layer->resize(300, 400);
    page.show();
    EXPECT_EQ(qAlpha(first.grab().toImage().pixel(150, 200)), 0);

    const HighlightLine red{{QPointF(0.1, 0.5), QPointF(0.9, 0.5)}, QColor(255, 0, 0), 10};
    const HighlightLine blue{{QPointF(0.5, 0.1), QPointF(0.5, 0.9)}, QColor(0, 0, 255), 10};
    test::await(services.notes->insertHighlight(kBook, 0, rowOf({red})));
    test::await(services.notes->insertHighlight(kBook, 1, rowOf({blue})));
    // Loading notifies the layers that already exist, so the first two pick up their strokes
    // without being rebuilt and the third stays empty.
    test::await(reader->loadHighlightsFromDB());
    EXPECT_EQ(first.painter().lines().size(), 1);
    EXPECT_EQ(first.grab().toImage().pixelColor(150, 200), QColor(255, 0, 0));
    // The blue stroke runs down x = 0.5·300 = 150 from y = 40 to 360, so (150,300) lies on it.
    EXPECT_EQ(second.grab().toImage().pixelColor(150, 300), QColor(0, 0, 255));
    EXPECT_EQ(qAlpha(empty.grab().toImage().pixel(150, 200)), 0);

    // Loaded again with a page's rows gone: its layer is told too.
    test::await(services.notes->deleteHighlightsByPage(kBook, 1));
    // After the rows of page 1 are deleted, reloading empties that layer's list too, while page 0
    // keeps its stroke.
    test::await(reader->loadHighlightsFromDB());
    EXPECT_TRUE(second.painter().lines().isEmpty());
    EXPECT_EQ(qAlpha(second.grab().toImage().pixel(150, 300)), 0);
    EXPECT_EQ(first.grab().toImage().pixelColor(150, 200), QColor(255, 0, 0));
}

TEST_F(HighlightRows, aPenStrokeIsClampedToThePageAndStoredAsOneRow) {
    HighlightSession session(*reader);
    session.setPenMode();
    const QSizeF size(200, 100);
    // On a 200×100 page the start (-20,50) is stored as (-0.1,0.5), and (100,50) becomes
    // (0.5,0.5).
    session.panStart(4, QPointF(-20, 50), size); // began beside the page
    session.panUpdate(QPointF(100, 50), size);
    const auto during = session.currentStroke(4);
    // (260,130) would be (1.3,1.3); it is stored as (1,1), at the page's corner.
    session.panUpdate(QPointF(260, 130), size);
    ASSERT_NE(session.currentStroke(4), nullptr);
    // Each update hands out a new shared stroke, which is what makes the painter's identity check
    // ask for a repaint.
    EXPECT_NE(session.currentStroke(4), during) << "every update makes a new stroke";
    EXPECT_EQ(session.currentStroke(5), nullptr);
    session.panEnd(4);
    // panEnd stores the row asynchronously, so the test spins until a row appears before checking.
    test::spinUntil([&] { return !test::await(services.notes->getHighlightsForBook(kBook)).isEmpty(); });

    // No colour or width was chosen, so the stroke carries the session defaults, kYellow and 15.
    const HighlightLine expected{{QPointF(-0.1, 0.5), QPointF(0.5, 0.5), QPointF(1, 1)}, kYellow, 15};
    EXPECT_EQ(reader->pageHighlights.value(4), QList<HighlightLine>{expected});
    const QList<HighlightRow> rows = test::await(services.notes->getHighlightsForBook(kBook));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("page_index").toInt(), 4);
    EXPECT_EQ(rows[0].value("content").toString(), rowOf({expected}));
}

TEST_F(HighlightRows, theEraserMeasuresInPageFractionsAndRewritesTheRowsInOrder) {
    // A page twice as wide as tall: 0.04 of the width beside the pointer goes, 0.06 of the height
    // above it stays.
    const HighlightLine near{{QPointF(0.54, 0.5), QPointF(0.6, 0.6)}, kYellow, 10};
    const HighlightLine above{{QPointF(0.5, 0.44), QPointF(0.2, 0.2)}, kYellow, 10};
    const HighlightLine far{{QPointF(0.9, 0.9), QPointF(0.95, 0.95)}, kYellow, 10};
    // Added in this order, the rows are stored as above, near, far.
    for (const HighlightLine& s : {above, near, far})
        test::await(reader->addHighlightStroke(6, s));
    const auto idsBefore = test::await(services.notes->getHighlightsForBook(kBook));

    HighlightSession session(*reader);
    session.setEraserMode();
    const QSizeF size(400, 200);
    // On 400×200 the pointer (200,100) is the fraction (0.5,0.5). In pixels near is 0.04·400 = 16
    // px away and above only 0.06·200 = 12 px, yet near is erased: distance is taken in fractions,
    // not pixels.
    session.panStart(6, QPointF(200, 100), size);
    session.panUpdate(QPointF(200, 100), size);
    session.panEnd(6);
    ASSERT_TRUE(test::spinUntil(
        [&] { return test::await(services.notes->getHighlightsForBook(kBook)).size() == 2; }));
    EXPECT_EQ(reader->pageHighlights.value(6), (QList<HighlightLine>{above, far}));
    QList<HighlightRow> rows = test::await(services.notes->getHighlightsForBook(kBook));
    // The surviving strokes are written back in their original order, one row each.
    EXPECT_EQ(rows[0].value("content").toString(), rowOf({above}));
    EXPECT_EQ(rows[1].value("content").toString(), rowOf({far}));

    // A drag that removes nothing still writes the same strokes again, under new ids.
    session.panStart(6, QPointF(10, 10), size);
    session.panUpdate(QPointF(10, 10), size);
    session.panEnd(6);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto again = test::await(services.notes->getHighlightsForBook(kBook));
        // The wait ends only once the first row's id has changed, which shows the rows were
        // rewritten rather than left alone.
        return again.size() == 2 && again[0].value("id") != rows[0].value("id");
    }));
    const auto again = test::await(services.notes->getHighlightsForBook(kBook));
    EXPECT_EQ(again[0].value("content"), rows[0].value("content"));
    EXPECT_EQ(again[1].value("content"), rows[1].value("content"));
    // The new ids exceed the last original id, so the rewrite inserts fresh rows rather than
    // reusing old ids.
    EXPECT_GT(again[0].value("id").toLongLong(), idsBefore.last().value("id").toLongLong());
}

TEST_F(HighlightRows, aFailedEraserRewriteLeavesThePagesRowsWhole) {
    const HighlightLine kept{{QPointF(0.1, 0.1), QPointF(0.2, 0.2)}, kYellow, 10};
    test::await(reader->addHighlightStroke(1, kept));
    test::await(reader->addHighlightStroke(1, kept));
    // From here on the table refuses every insert, so the rewrite fails after its delete.
    auto db = test::await(services.notes->database());
    // This trigger aborts every later insert into highlights, while deletes still run.
    db->execute("CREATE TRIGGER refuse BEFORE INSERT ON highlights BEGIN SELECT RAISE(ABORT, 'full'); END");
    reader->pageHighlights[1] = {kept};
    // The refused insert reaches the caller as an exception from the awaited rewrite.
    EXPECT_ANY_THROW(test::await(reader->rewriteHighlights(1)));
    EXPECT_EQ(test::await(services.notes->getHighlightsForBook(kBook)).size(), 2)
        << "the delete went back with the refused insert";
}

TEST_F(HighlightRows, clearingAPageAsksFirstAndOnlyConfirmEmptiesIt) {
    const HighlightLine stroke{{QPointF(0.1, 0.1), QPointF(0.2, 0.2)}, kYellow, 10};
    test::await(reader->addHighlightStroke(2, stroke));
    // Cancel runs first, so the stroke is still there for the confirmed pass, which then empties
    // the page.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        bool done = false;
        // The wrapper sets done only after clearPage returns, so the test can keep the event loop
        // running while the dialog waits for a click.
        auto clearing = [&]() -> QCoro::Task<> {
            auto task = HighlightToolbar::clearPage(*reader, 2);
            co_await std::move(task);
            done = true;
        };
        auto running = clearing();
        ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
        // The label's markup is stripped before the compare; the text is the Thai one, since the
        // screen starts in Thai.
        EXPECT_EQ(shownText(dialog()->messageLabel()), "คุณแน่ใจหรือไม่ว่าต้องการลบ ไฮไลท์ นี้?");
        QTest::mouseClick(confirm ? dialog()->confirmButton() : dialog()->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        EXPECT_EQ(reader->pageHighlights.value(2).size(), confirm ? 0 : 1);
        EXPECT_EQ(test::await(services.notes->getHighlightsForBook(kBook)).size(), confirm ? 0 : 1);
    }
    EXPECT_TRUE(reader->pageHighlights.contains(2)) << "the page keeps an empty list";
}

TEST_F(HighlightRows, theToolbarOffersTheFivePenColoursAndWidthsFiveToThirty) {
    HighlightSession session(*reader);
    bool controlsHidden = false;
    HighlightToolbar::open(*reader, session, [&] { controlsHidden = true; });
    auto* bar = sheet<HighlightToolbar>();
    ASSERT_NE(bar, nullptr);
    // The label shows the session's starting width of 15.
    EXPECT_EQ(bar->widthLabel()->text(), "ขนาดหัวดินสอ: 15");
    EXPECT_EQ(bar->colorButtons().size(), 5);
    QList<double> widths;
    // Walking every slider step gives six widths, 5 to 30 in steps of five, and the label follows
    // the last one.
    for (int step = bar->widthSlider()->minimum(); step <= bar->widthSlider()->maximum(); ++step) {
        bar->widthSlider()->setValue(step);
        widths.append(session.strokeWidth());
    }
    EXPECT_EQ(widths, (QList<double>{5, 10, 15, 20, 25, 30}));
    EXPECT_EQ(bar->widthLabel()->text(), "ขนาดหัวดินสอ: 30");
    // The third colour button sets the session's pen colour to the third entry of penColors().
    QTest::mouseClick(bar->colorButtons()[2], Qt::LeftButton);
    EXPECT_EQ(session.penColor(), HighlightSession::penColors()[2]);

    // The pen button selects pen mode and clears eraser mode, calls the hide-controls callback and
    // closes the sheet, so no overlay stays open.
    QTest::mouseClick(bar->penButton(), Qt::LeftButton);
    EXPECT_TRUE(session.isPenMode());
    EXPECT_FALSE(session.isEraserMode());
    EXPECT_TRUE(controlsHidden);
    EXPECT_TRUE(overlaysGone());
}

} // namespace
} // namespace lumaret
