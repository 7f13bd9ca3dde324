#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>

#include <stdexcept>

namespace lumaret {

// A stored stroke that cannot be read back.
class HighlightFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One highlight stroke: points as fractions of the page's drawn width (x) and height (y), so a
// stroke keeps its place at any page size; a colour with alpha; a pen width in logical pixels.
struct HighlightLine {
    QList<QPointF> points;
    QColor color;
    double strokeWidth = 0;

    // {"points": [{"dx": x, "dy": y}, ...], "color": ARGB as one integer, "strokeWidth": n}
    QJsonObject toJson() const;
    // Throws HighlightFormatError when a member is missing or of the wrong kind.
    static HighlightLine fromJson(const QJsonObject& json);

    bool operator==(const HighlightLine&) const = default;
};

} // namespace lumaret
