/*
 * Decides which badges a page carries and draws them as coloured rounded squares with white icons.
 * The of function reads the controller's bookmark set, note map and media map for one page and
 * appends the kinds in a fixed order. The size function gives the width a painted row needs, and
 * paint lays the badges out right-aligned using that same width, so a caller that reserves room
 * with size gets a drawing that matches it.
 */
#include "modules/shelf/presentation/widgets/reader_page_badges.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/reading_view_icons.h"

namespace lumaret {

QList<ReaderPageBadges::Kind> ReaderPageBadges::of(const BookReaderController& reader, int page,
                                                   bool digitalBook) {
    QList<Kind> kinds;
    if (reader.bookmarkedPages.value().contains(page))
        kinds << Kind::Bookmark;
    if (!reader.pageNotes.value().value(page).isEmpty())
        kinds << Kind::Note;
    if (!digitalBook) {
        for (const MediaSection& section : reader.pageMedia.value().value(page)) {
            // Only the first AUTOPLAY section matters; the break keeps Sound from being added
            // twice.
            if (section.mode == QLatin1String("AUTOPLAY")) {
                kinds << Kind::Sound;
                break;
            }
        }
    }
    return kinds;
}

QColor ReaderPageBadges::colour(Kind kind) {
    switch (kind) {
    case Kind::Bookmark:
        return QColor(0xF4, 0x43, 0x36);
    case Kind::Note:
        return QColor(0x4C, 0xAF, 0x50);
    case Kind::Sound:
        return QColor(0x21, 0x96, 0xF3);
    }
    // Returned only for a value outside the three handled kinds.
    return Qt::gray;
}

QSize ReaderPageBadges::size(int count) {
    const int side = kIconSize + 2 * kPadding;
    // Each badge counts its gap as well, so a count of 3 gives 3 × (21 + 4) = 75 wide by 21 high,
    // and a count of 0 gives zero width.
    return {count * (side + kGap), side};
}

void ReaderPageBadges::paint(QPainter& painter, const QRect& area, const QList<Kind>& kinds) {
    const int side = kIconSize + 2 * kPadding;
    const QSize total = size(static_cast<int>(kinds.size()));
    // Starting at the right edge minus the full width and adding kGap before each badge leaves the
    // last badge flush with area.right().
    int x = area.right() + 1 - total.width();
    const int y = area.top() + (area.height() - side) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Kind kind : kinds) {
        x += kGap;
        const QRect box(x, y, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(kind));
        painter.drawRoundedRect(box, 4, 4);
        // Any kind other than Bookmark or Note draws the sound icon.
        const QString name = kind == Kind::Bookmark ? QStringLiteral("bookmark")
                             : kind == Kind::Note   ? QStringLiteral("description")
                                                    : QStringLiteral("volume_up");
        ReadingViewIcons::make(name, Qt::white, kIconSize)
            .paint(&painter, box.adjusted(kPadding, kPadding, -kPadding, -kPadding));
        x += side;
    }
    painter.restore();
}

} // namespace lumaret
