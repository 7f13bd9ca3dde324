#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QSize>

namespace lumaret {

class BookReaderController;

// The small badges of a page: a bookmark on red, a note on green, a sound on blue, always in that
// order. Drawn, not made of widgets, so a thumbnail or the pill repaints them when they change.
class ReaderPageBadges {
public:
    enum class Kind { Bookmark, Note, Sound };

    static constexpr int kIconSize = 15;
    static constexpr int kPadding = 3;
    static constexpr int kGap = 4;

    // The badges of page index `page`: bookmarked, with a note, with an autoplay area (never on a
    // digital book).
    static QList<Kind> of(const BookReaderController& reader, int page, bool digitalBook);

    static QColor colour(Kind kind);
    // One badge is a rounded square of kIconSize + 2 × kPadding with kGap of space on its left.
    static QSize size(int count);
    // Paints the badges right-aligned in `area`, vertically centred.
    static void paint(QPainter& painter, const QRect& area, const QList<Kind>& kinds);
};

} // namespace lumaret
