// The shelf rows' arithmetic: covers per row by window and shelf, the row count, the widened
// "LMR" rows and the worked numbers of a 400 px portrait window.
#include "modules/shelf/presentation/widgets/shelf_layout.h"

#include "modules/shelf/data/models/shelf_item.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using Shelf = ShelfLayout::Shelf;

// The book code sits in a nested record under "q58t050", field f10; isWidened reads it only there,
// so a flat record with the same f10 is not widened, as the check below this test's cases shows.
ShelfItem entry(const QString& code) {
    return ShelfItem(QJsonObject{{"q58t050", QJsonObject{{"f10", code}}}});
}

TEST(ShelfLayoutTest, coversPerRowFollowTheWindowAndTheShelf) {
    struct Case {
        Shelf shelf;
        double width;
        double height;
        bool wide;
        int perRow;
    };
    // The pair 600x400 (narrow) and 601x1000 (wide) pins the e-book boundary. 1000x500 is wide on
    // the e-book shelf but not on the digital one, so the rule depends on the shelf as well as the
    // window.
    const Case cases[] = {
        {Shelf::EBooks, 1280, 720, true, 7},   {Shelf::EBooks, 720, 1280, true, 5},
        {Shelf::EBooks, 600, 400, false, 5},   {Shelf::EBooks, 400, 800, false, 3},
        {Shelf::EBooks, 1000, 500, true, 7},   {Shelf::Digital, 1000, 500, false, 2},
        {Shelf::Digital, 1280, 720, true, 4},  {Shelf::Digital, 720, 1280, true, 3},
        {Shelf::Digital, 600, 1000, false, 2}, {Shelf::EBooks, 601, 1000, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.shelf == Shelf::EBooks ? "e-books " : "digital ") << c.width << "x" << c.height);
        EXPECT_EQ(ShelfLayout::isWide(c.shelf, c.width, c.height), c.wide);
        EXPECT_EQ(ShelfLayout::perRow(c.shelf, c.width, c.height), c.perRow);
    }
}

TEST(ShelfLayoutTest, aShelfShowsAtLeastFiveOrSixRows) {
    // The counts fit max(ceil(books / perRow), 5 when narrow or 6 when wide). So 20 books at 3 per
    // row need 7 rows, 45 at 3 need 15, 43 at 7 need 7, and an empty shelf still gets 5 or 6 rows.
    EXPECT_EQ(ShelfLayout::rowCount(0, 3, false), 5);
    EXPECT_EQ(ShelfLayout::rowCount(0, 7, true), 6);
    EXPECT_EQ(ShelfLayout::rowCount(20, 3, false), 7);
    EXPECT_EQ(ShelfLayout::rowCount(45, 3, false), 15);
    EXPECT_EQ(ShelfLayout::rowCount(43, 7, true), 7);
}

TEST(ShelfLayoutTest, aRowWithAnLmrCodeInAnyCaseIsWidened) {
    // "lmr0042" counts in lower case, but "XLMR" does not, so the letters must open the code.
    EXPECT_TRUE(ShelfLayout::isWidened({entry("EB1"), entry("lmr0042")}));
    EXPECT_TRUE(ShelfLayout::isWidened({entry("LMR1")}));
    EXPECT_FALSE(ShelfLayout::isWidened({entry("EB1"), entry("XLMR")}));
    EXPECT_FALSE(ShelfLayout::isWidened({ShelfItem(QJsonObject{{"f10", "LMR9"}})})) << "no nested record";
}

TEST(ShelfLayoutTest, aPortraitWindow400WideGivesTheWorkedNumbers) {
    // The fourth argument marks the first row and the fifth a widened one. cellWidth = (400 − 24)
    // / 3 = 125.33, and rowHeight = boxHeight + top inset 0 + bottom inset 25 + 10 = 174.07 + 35 =
    // 209.07.
    const ShelfRowGeometry first = ShelfLayout::row(Shelf::EBooks, 400, 800, true, false);
    EXPECT_DOUBLE_EQ(first.margin, 24);
    EXPECT_NEAR(first.cellWidth, 125.33, 0.01);
    EXPECT_NEAR(first.boxWidth, 125.33, 0.01);
    EXPECT_NEAR(first.boxHeight, 174.07, 0.01);
    EXPECT_NEAR(first.rowHeight, 209.07, 0.01);

    // The widened row asks for a 288.27 width, which is held to the cell's 125.33. Its height is
    // still 288.27 / 1.78 = 161.95, and rowHeight = 161.95 + 10 + 15 + 10 = 196.95.
    const ShelfRowGeometry widened = ShelfLayout::row(Shelf::EBooks, 400, 800, false, true);
    EXPECT_NEAR(widened.boxWidth, 125.33, 0.01) << "never wider than its cell (288.27 asked)";
    EXPECT_NEAR(widened.boxHeight, 161.95, 0.01);
    EXPECT_DOUBLE_EQ(widened.coverAspectRatio, 1.78);
    EXPECT_DOUBLE_EQ(widened.topInset, 10);
    EXPECT_DOUBLE_EQ(widened.bottomInset, 15);
    EXPECT_NEAR(widened.rowHeight, 196.95, 0.01);
}

TEST(ShelfLayoutTest, insetsFollowOrientationWidthAndWidening) {
    struct Case {
        double width;
        double height;
        bool widened;
        double bottom;
        double top;
    };
    const Case cases[] = {
        {1280, 720, false, 85, 25}, {1280, 720, true, 45, 15},  {600, 400, false, 50, 25},
        {600, 400, true, 30, 15},   {720, 1280, false, 45, 15}, {720, 1280, true, 25, 10},
        {400, 800, false, 25, 15},  {400, 800, true, 15, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.widened ? " widened" : ""));
        const ShelfRowGeometry g = ShelfLayout::row(Shelf::EBooks, c.width, c.height, false, c.widened);
        EXPECT_DOUBLE_EQ(g.bottomInset, c.bottom);
        EXPECT_DOUBLE_EQ(g.topInset, c.top);
        // On the e-book shelf the first row has no top inset, whatever the window or widening.
        EXPECT_DOUBLE_EQ(ShelfLayout::row(Shelf::EBooks, c.width, c.height, true, c.widened).topInset, 0);
    }
}

TEST(ShelfLayoutTest, digitalTilesAreLandscapeBoxesTwelveNarrowerThanTheirCells) {
    // cellWidth 300 = (1280 − 80) / 4, the same (width − margin) / perRow as 125.33 above. The box
    // is 12 narrower, at 288.
    const ShelfRowGeometry g = ShelfLayout::row(Shelf::Digital, 1280, 720, true, false);
    EXPECT_DOUBLE_EQ(g.margin, 80);
    EXPECT_DOUBLE_EQ(g.cellWidth, 300);
    EXPECT_DOUBLE_EQ(g.boxWidth, 288);
    EXPECT_NEAR(g.boxHeight, 288 / 1.78, 1e-9);
    // The first digital row keeps a top inset of 15, unlike the e-book rows; later rows get 10, as
    // the check after the row height shows.
    EXPECT_DOUBLE_EQ(g.topInset, 15);
    // The row height is again box + top + bottom + 10, so the bottom inset here is also 15.
    EXPECT_NEAR(g.rowHeight, 288 / 1.78 + 15 + 15 + 10, 1e-9);
    EXPECT_DOUBLE_EQ(ShelfLayout::row(Shelf::Digital, 1280, 720, false, false).topInset, 10);
    EXPECT_DOUBLE_EQ(ShelfLayout::row(Shelf::Digital, 1000, 500, false, false).margin, 24);
}

} // namespace
} // namespace lumaret
