/*
 * Turns a window size and shelf kind into row geometry: covers per row, margins, cell and cover
 * box sizes, insets and row height, plus the minimum row count and whether a row holds "LMR"
 * entries. It uses plain arithmetic only.
 */
#include "modules/shelf/presentation/widgets/shelf_layout.h"

#include "modules/shelf/data/models/shelf_item.h"

#include <algorithm>
#include <cmath>

namespace lumaret {

bool ShelfLayout::isWide(Shelf shelf, double width, double height) {
    // For example, 800 × 500 is wide for e-books (800) but not for the digital shelf (500).
    return (shelf == Shelf::Digital ? std::min(width, height) : width) > 600;
}

int ShelfLayout::perRow(Shelf shelf, double width, double height) {
    const bool landscape = width > height;
    const bool wide = isWide(shelf, width, height);
    if (shelf == Shelf::Digital)
        return wide ? (landscape ? 4 : 3) : 2;
    // E-books at 1024 × 768 are wide and landscape, giving 7; at 768 × 1024, 5; at 400 × 800, 3.
    return wide ? (landscape ? 7 : 5) : (landscape ? 5 : 3);
}

int ShelfLayout::rowCount(int shown, int perRow, bool isWide) {
    // This is an integer ceiling: 20 shown at 7 per row gives (20 + 6) / 7 = 3 rows, raised to the
    // minimum of 6 when wide. A perRow of 0 falls back to the minimum.
    const int rows = perRow > 0 ? (shown + perRow - 1) / perRow : 0;
    return std::max(rows, isWide ? 6 : 5);
}

bool ShelfLayout::isWidened(const QList<ShelfItem>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const ShelfItem& item) {
        return item.book() && item.bookCode().toUpper().startsWith(QLatin1String("LMR"));
    });
}

ShelfRowGeometry ShelfLayout::row(Shelf shelf, double width, double height, bool firstRow, bool widened,
                                  double available) {
    const bool landscape = width > height;
    const bool wide = isWide(shelf, width, height);
    const int count = perRow(shelf, width, height);
    ShelfRowGeometry g;
    g.margin = wide ? (landscape ? 80 : 50) : 24;
    // Cells spread over `available` only when it is positive, and never over more than the window
    // width.
    const double spread = available > 0 ? std::min(available, width) : width;
    g.cellWidth = (spread - g.margin) / count;
    if (shelf == Shelf::Digital) {
        g.coverAspectRatio = 1.78;
        g.boxWidth = g.cellWidth - 12;
        g.boxHeight = g.boxWidth / 1.78;
        g.topInset = firstRow ? 15 : 10;
        g.bottomInset = 15;
        g.rowHeight = g.boxHeight + 15 + g.topInset + 10;
        return g;
    }
    g.coverAspectRatio = widened ? 1.78 : 0.72;
    // A widened row sizes its landscape cover from 2.3 cells: at 1010 available on a 1024 × 768
    // window, cellWidth = (1010 − 80) / 7 ≈ 132.9, so boxHeight ≈ 305.6 / 1.78 ≈ 171.7, while
    // boxWidth is clamped back to 132.9.
    const double requested = g.cellWidth * (widened ? 2.3 : 1.0);
    g.boxHeight = requested / g.coverAspectRatio;
    g.boxWidth = std::min(requested, g.cellWidth);
    if (widened)
        g.bottomInset = landscape ? (wide ? 45 : 30) : (wide ? 25 : 15);
    else
        g.bottomInset = landscape ? (wide ? 85 : 50) : (wide ? 45 : 25);
    if (firstRow)
        g.topInset = 0;
    else if (widened)
        g.topInset = landscape ? 15 : 10;
    else
        g.topInset = landscape ? 25 : 15;
    g.rowHeight = g.boxHeight + g.bottomInset + g.topInset + 10;
    return g;
}

} // namespace lumaret
