#pragma once

#include <QJsonObject>
#include <QList>

namespace lumaret {

class ShelfItem;

// The geometry of the shelf rows: covers standing on wooden rows, a number per row by the window
// and, on the e-book shelf, lower "LMR" rows of landscape covers. Pure arithmetic, so the pages'
// layout can be checked against its worked numbers.
struct ShelfRowGeometry {
    double margin = 0;    // total horizontal inset, half on each side
    double cellWidth = 0; // (width − margin) / perRow
    double boxWidth = 0;  // the tile's box: never wider than its cell
    double boxHeight = 0;
    double topInset = 0;
    double bottomInset = 0;
    double rowHeight = 0;
    double coverAspectRatio = 0.72;
};

class ShelfLayout {
public:
    enum class Shelf { EBooks, Digital };

    static constexpr int kInitialShown = 20;
    static constexpr int kShownStep = 12;
    static constexpr int kCacheExtent = 1000;
    static constexpr int kBottomSpace = 50;

    // The e-book shelf tests the width, the digital shelf the shorter side.
    static bool isWide(Shelf shelf, double width, double height);
    static int perRow(Shelf shelf, double width, double height);
    // max(ceil(shown / perRow), 6 wide or 5 narrow).
    static int rowCount(int shown, int perRow, bool isWide);
    // A row is widened when one of its entries has a code beginning with "LMR" (any case).
    static bool isWidened(const QList<ShelfItem>& entries);
    // The row of a window `width` x `height`, its cells spread over `available` (the width the rows
    // really get, the window's less a scroll bar; 0 or more than `width`: the window's).
    static ShelfRowGeometry row(Shelf shelf, double width, double height, bool firstRow, bool widened,
                                double available = 0);
};

} // namespace lumaret
