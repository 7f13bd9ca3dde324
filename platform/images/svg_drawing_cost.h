#pragma once

#include <QStringView>
#include <QXmlStreamAttributes>

#include <vector>

namespace lumaret {

// What drawing the shapes of an SVG costs, read from their geometry without drawing: the points
// of their outlines (a dash is an outline of its own), the scan lines their edges cross (a
// stroke's two sides reach its width beyond the outline), and the area they paint, as parts of
// the drawing's declared height and area. Rasterising costs, per scan line, the edges that cross
// it; one outline of a hundred thousand corners scattered over a small drawing crosses every line
// a hundred thousand times, however few its elements. Transforms scale what is below them.
class SvgDrawingCost {
public:
    struct Cost {
        qint64 points = 0;
        // Edges crossing the drawing's whole height: the scan lines crossed over all edges,
        // divided by the height.
        double crossings = 0;
        // The area painted over all shapes, divided by the drawing's area (each shape counts at
        // most the whole drawing, which is all a painter fills of it).
        double covers = 0;
        // The squared lengths of the segments of connected outlines that are filled or drawn
        // with a wide pen, in parts of the drawing's height squared.
        double reach = 0;

        Cost& operator+=(const Cost& other);
        // This cost drawn `ratio` times larger.
        Cost scaled(double ratio) const;
    };

    // The root <svg> element: its declared size and view box set the units.
    void setCanvas(const QXmlStreamAttributes& root);
    // Opens an element below the open ones: it inherits their style and transforms. Answers what
    // drawing this element itself costs (nothing for elements that draw no shape).
    Cost open(QStringView name, const QXmlStreamAttributes& attributes);
    void close();
    // The scale every open transform makes together.
    double scale() const;

private:
    struct Style {
        bool fill = true;
        bool stroke = false;
        double strokeWidth = 1;
        double dashPeriod = 0;
        int dashes = 0;
        double scale = 1;
    };
    std::vector<Style> _open;
    double _width = 100;
    double _height = 100;
};

} // namespace lumaret
