#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <stdexcept>

namespace lumaret {

// A media-section line that cannot become an area.
class MediaSectionFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One sound, voice or video area of a page, read from one line of the page's media-section file
// ("id:name:mode:x,y#x,y#..."). The box is in fractions of the page image's width on both axes;
// the outline points are fractions of the box.
struct MediaSection {
    int id = 0;
    QString mode;
    QString name;
    QString rawName;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    QList<QPointF> points;

    // Throws MediaSectionFormatError "Invalid media line format" for fewer than four fields,
    // "Media line has no usable point" when the outline holds no point with two finite numbers,
    // and "Media line has no finite box" when its points lie too far apart for the box's size to
    // be a finite number: an area with an infinite or NaN box must never reach the reader. A
    // returned area has a finite box of positive size and points within 0..1 of it.
    static MediaSection fromText(QStringView line);

    bool operator==(const MediaSection&) const = default;
};

} // namespace lumaret
