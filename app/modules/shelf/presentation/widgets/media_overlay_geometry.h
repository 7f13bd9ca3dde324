#pragma once

#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/models/media_section.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <optional>

namespace lumaret {

// Where and how the media areas of a page are drawn over its image, as pure functions of the
// drawn page size, the page image's ratio and the area: no widget, no player.
class MediaOverlayGeometry {
public:
    // Below this many logical pixels a side is too short for the area's own look.
    static constexpr double kSmallSide = 60;

    struct SizeClass {
        bool small = false; // a side below 60
        bool thin = false;  // exactly one side below 60
        bool operator==(const SizeClass&) const = default;
    };

    // What an area's content shows.
    enum class Look {
        nothing,
        spinner,      // the area's media is being fetched or prepared
        speaker,      // a sound area: the speaker icon at the smaller side of the box
        smallSpeaker, // a small video area: a 24-pixel speaker, played as sound
        video,        // the video view, the play/pause button and the play icon
    };
    enum class Tap { playAudio, playVideo };

    // The height, in pixels, of one unit of the page image's width: H × ratio when the ratio is
    // known and positive, else the drawn width.
    static double unitHeight(QSizeF page, std::optional<double> ratio);
    // A digital book whose page images are portrait halves of a two-page spread.
    static bool isSpreadHalf(bool digitalBook, std::optional<double> ratio);
    // The area's box in the page box, or nullopt for an area that has no finite box of positive
    // size (it is dropped before it becomes geometry). On a spread half the area is remapped
    // from the spread onto this page's half (left half for an even page index, right for odd);
    // areas of the other half fall outside the page box.
    static std::optional<QRectF> areaBox(const MediaSection& section, int page, QSizeF pageSize,
                                         std::optional<double> ratio, bool digitalBook);
    // The boxes of a page's areas, index for index; a dropped area is an empty rectangle.
    static QList<std::optional<QRectF>> areaBoxes(const QList<MediaSection>& sections, int page,
                                                  QSizeF pageSize, std::optional<double> ratio,
                                                  bool digitalBook);
    // Whether the page images are halves of spreads: the configuration's digital-book rule, or
    // the record's own "f02" reading "Digital Book".
    static bool isDigitalBook(const BookRecord& book);

    static SizeClass sizeClass(QSizeF box);
    static Look look(bool loading, bool isAudio, SizeClass size);
    static Tap tap(bool isAudio, SizeClass size);
    // The i-th area of a page appears i × 150 ms after the first.
    static std::chrono::milliseconds entranceDelay(int index);
    // The size the video controls view is laid out at before it is stretched to the box.
    static QSizeF videoDesignSize(const MediaSection& section);
    // The play icon is hidden only while an initialised player plays and is not at its end.
    static bool showsPlayIcon(bool initialised, bool playing, bool atEnd);
    // The outline of a sound area in its box (the points scaled by the box size).
    static QPolygonF outline(const QList<QPointF>& points, QSizeF box);
};

} // namespace lumaret
