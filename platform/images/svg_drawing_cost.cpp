/*
 * Estimates what rasterising each SVG element would cost, reading only its attributes and never
 * drawing it. open() keeps a stack of styles, one per open element, holding fill, stroke, dash
 * pattern and the product of transform scales. close() pops that stack, so its calls must pair
 * with open() the way the elements nest. Each shape is turned into an Outline by the path, points
 * or ellipse helpers; the Outline collects its segments' vertical spans, lengths, piece counts,
 * bounding box and the squared chords of connected runs. open() then converts these into parts of
 * the canvas height and area that setCanvas() fixed, capping each span and area at the whole
 * drawing.
 */
#include "platform/images/svg_drawing_cost.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace lumaret {

namespace {

// The numbers of a list ("10,20 30-4.5e1"), in order.
std::vector<double> numbersOf(QStringView text) {
    std::vector<double> out;
    const qsizetype n = text.size();
    qsizetype at = 0;
    // Scans character by character, skipping anything that cannot start a number, so commas,
    // spaces and letters all separate numbers; in "30-4.5e1" the '-' starts a new number, giving
    // 30 and -45.
    while (at < n) {
        const QChar c = text[at];
        const bool starts = c.isDigit() || c == u'-' || c == u'+' || c == u'.';
        if (!starts) {
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        bool dot = c == u'.';
        bool exponent = false;
        // A token stops at a second dot, so "1.5.5" reads as 1.5 and .5; a dot after the exponent
        // also ends it.
        while (end < n) {
            const QChar d = text[end];
            if (d.isDigit()) {
                ++end;
            } else if (d == u'.' && !dot && !exponent) {
                dot = true;
                ++end;
            } else if ((d == u'e' || d == u'E') && !exponent && end + 1 < n &&
                       (text[end + 1].isDigit() || text[end + 1] == u'-' || text[end + 1] == u'+')) {
                // Consumes the e together with its sign or first digit; an e followed by neither
                // ends the token, so "2e" reads as 2.
                exponent = true;
                end += 2;
            } else {
                break;
            }
        }
        bool ok = false;
        // A lone sign or dot fails to convert and is dropped, as is any non-finite result, so
        // callers only ever see finite numbers.
        const double v = text.mid(at, end - at).toDouble(&ok);
        if (ok && std::isfinite(v))
            out.push_back(v);
        // Resuming at the token's end means no character is read twice.
        at = end;
    }
    return out;
}

// A presentation property: from the style attribute when it names it there, else the attribute.
QString property(const QXmlStreamAttributes& attributes, QLatin1String name) {
    const QStringView style = attributes.value(QLatin1String("style"));
    // contains() can also match inside a longer name ("fill" inside "fill-opacity"), so each
    // declaration's name is still compared whole; a style declaration wins over the attribute, and
    // a style without one falls back to it.
    if (style.contains(name)) {
        for (QStringView declaration : style.split(u';')) {
            const qsizetype colon = declaration.indexOf(u':');
            if (colon > 0 && declaration.left(colon).trimmed() == name)
                return declaration.mid(colon + 1).trimmed().toString();
        }
    }
    return attributes.value(name).toString();
}

double number(const QXmlStreamAttributes& attributes, QLatin1String name, double otherwise = 0) {
    // Units are ignored: "50px" and "50%" both give 50; an absent or unreadable value gives
    // `otherwise`.
    const std::vector<double> values = numbersOf(attributes.value(name));
    return values.empty() ? otherwise : values.front();
}

// How much a transform list can enlarge what it applies to.
double transformScale(QStringView transform) {
    double scale = 1;
    qsizetype at = 0;
    // The name of each group runs from just after the previous ')' to '(', so a separating comma
    // can stay in front of it; that is why names are matched with endsWith. Translate and rotate
    // leave the scale unchanged.
    while (at < transform.size()) {
        const qsizetype open = transform.indexOf(u'(', at);
        const qsizetype close = open < 0 ? -1 : transform.indexOf(u')', open);
        if (close < 0)
            break;
        const QStringView name = transform.mid(at, open - at).trimmed();
        const std::vector<double> v = numbersOf(transform.mid(open + 1, close - open - 1));
        // scale(2,3) counts 3, and a single argument scales both axes. matrix(a,b,c,d,…) counts
        // the larger of |a|+|c| and |b|+|d|, so matrix(2,0,1,1,0,0) gives 3. skewX(45) gives 1+tan
        // 45° = 2, with the tangent capped at 1e6 near 90°.
        if (name.endsWith(QLatin1String("scale")) && !v.empty())
            scale *= std::max(std::abs(v[0]), std::abs(v.size() > 1 ? v[1] : v[0]));
        else if (name.endsWith(QLatin1String("matrix")) && v.size() >= 4)
            scale *= std::max(std::abs(v[0]) + std::abs(v[2]), std::abs(v[1]) + std::abs(v[3]));
        else if (name.endsWith(QLatin1String("skewX")) || name.endsWith(QLatin1String("skewY")))
            scale *= 1 + std::min(1e6, std::abs(std::tan((v.empty() ? 0 : v[0]) * M_PI / 180)));
        at = close + 1;
    }
    // Many groups can multiply to infinity; that result and anything above 1e12 become 1e12, which
    // keeps the callers' products finite.
    return std::isfinite(scale) ? std::min(scale, 1e12) : 1e12;
}

// The outline of a shape, as the segments a painter makes of it: for each, its vertical extent
// and its length, in user units.
struct Outline {
    // Straight pieces: 1 for a line and 8 for a curve or arc, plus whatever the callers add
    // directly.
    qint64 points = 0;
    double length = 0;
    // The squared lengths of the segments of connected runs (two segments or more), finished and
    // running.
    double reach = 0;
    // Adds each segment's squared chord from its start to its end, not through its control points:
    // a 3-by-4 line adds 25.
    double runReach = 0;
    int runSegments = 0;
    // One vertical extent per segment; open() turns each into scan lines crossed.
    std::vector<double> spans;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;

    void include(double x, double y) {
        // The first point seeds the box, so the box never takes in an origin that was not drawn.
        // left/top/right/bottom are only meaningful once `any` is set.
        if (!any) {
            left = right = x;
            top = bottom = y;
            any = true;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // A segment from (x0, y0) through its control points to its end; `pieces` is how many
    // straight pieces a painter makes of it.
    void segment(const std::vector<std::pair<double, double>>& through, int pieces) {
        // `through` must not be empty; its front is the current position. The span covers the
        // control points too: a C from (0,0) via (0,10) and (10,10) to (10,0) spans 10.
        double low = through.front().second;
        double high = low;
        for (size_t i = 0; i < through.size(); ++i) {
            include(through[i].first, through[i].second);
            low = std::min(low, through[i].second);
            high = std::max(high, through[i].second);
            if (i > 0)
                length += std::hypot(through[i].first - through[i - 1].first,
                                     through[i].second - through[i - 1].second);
        }
        spans.push_back(high - low);
        points += pieces;
        const double straight = std::hypot(through.back().first - through.front().first,
                                           through.back().second - through.front().second);
        runReach += straight * straight;
        ++runSegments;
    }
    // A run of segments ends where a new one moves to its start.
    void endRun() {
        // A lone segment is not a connected run and adds no reach; a run of two or more adds all
        // of its squared chords.
        if (runSegments >= 2)
            reach += runReach;
        runReach = 0;
        runSegments = 0;
    }
};

// Numbers are collected until the next command letter, and flush() applies them in groups of the
// command's arity. So "L 1 2 3 4" draws two lines, and trailing numbers short of a full group are
// ignored.
void pathOutline(QStringView d, Outline& out) {
    double x = 0, y = 0, startX = 0, startY = 0;
    QChar command;
    qsizetype at = 0;
    const qsizetype n = d.size();
    std::vector<double> args;
    auto flush = [&] {
        if (command.isNull())
            return;
        const QChar c = command.toUpper();
        const bool relative = command.isLower();
        // Z, and any letter not listed here, get arity 0.
        const size_t arity = c == u'M' || c == u'L' || c == u'T' ? 2
                             : c == u'H' || c == u'V'            ? 1
                             : c == u'C'                         ? 6
                             : c == u'S' || c == u'Q'            ? 4
                             : c == u'A'                         ? 7
                                                                 : 0;
        if (arity == 0) { // Z
            // Closing draws a segment back to the subpath's start and moves the pen there.
            out.segment({{x, y}, {startX, startY}}, 1);
            x = startX;
            y = startY;
            return;
        }
        for (size_t i = 0; i + arity <= args.size(); i += arity) {
            const double* a = &args[i];
            auto px = [&](double v) { return relative ? x + v : v; };
            auto py = [&](double v) { return relative ? y + v : v; };
            // Only the first pair after M moves the pen; later pairs fall through and are handled
            // like L. Moving ends the current run, so separate subpaths never pool their reach.
            if (c == u'M' && i == 0) {
                out.endRun();
                x = startX = px(a[0]);
                y = startY = py(a[1]);
                out.include(x, y);
                continue;
            }
            double nx = x, ny = y;
            std::vector<std::pair<double, double>> through{{x, y}};
            int pieces = 1;
            // T's implied control point is not tracked, so T is measured as a straight line to its
            // end.
            if (c == u'M' || c == u'L' || c == u'T') {
                nx = px(a[0]);
                ny = py(a[1]);
            } else if (c == u'H') {
                nx = px(a[0]);
            } else if (c == u'V') {
                ny = py(a[0]);
            } else if (c == u'C') {
                through.emplace_back(px(a[0]), py(a[1]));
                through.emplace_back(px(a[2]), py(a[3]));
                nx = px(a[4]);
                ny = py(a[5]);
                pieces = 8;
            } else if (c == u'S' || c == u'Q') {
                through.emplace_back(px(a[0]), py(a[1]));
                nx = px(a[2]);
                ny = py(a[3]);
                pieces = 8;
            } else { // A: the arc stays within its radii of its ends
                nx = px(a[5]);
                ny = py(a[6]);
                const double ry = std::abs(a[1]);
                const double rx = std::abs(a[0]);
                through.emplace_back(nx, std::min(y, ny) - ry);
                through.emplace_back(nx, std::max(y, ny) + ry);
                out.length += M_PI * std::max(rx, ry);
                pieces = 8;
            }
            through.emplace_back(nx, ny);
            out.segment(through, pieces);
            x = nx;
            y = ny;
        }
    };
    while (at < n) {
        const QChar ch = d[at];
        // Letters other than e and E are commands; e and E stay inside numbers as exponents.
        if (ch.isLetter() && ch != u'e' && ch != u'E') {
            flush();
            command = ch;
            args.clear();
            // Z takes no numbers, so it is applied at once.
            if (ch.toUpper() == u'Z')
                flush();
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < n && !(d[end].isLetter() && d[end] != u'e' && d[end] != u'E'))
            ++end;
        const std::vector<double> more = numbersOf(d.mid(at, end - at));
        args.insert(args.end(), more.begin(), more.end());
        at = end;
    }
    // The final flush applies the last command's numbers, and endRun closes the last subpath's
    // run.
    flush();
    out.endRun();
}

void pointsOutline(QStringView points, bool closed, Outline& out) {
    // The numbers pair up as x,y points and each point joins the one before it; an odd trailing
    // number is ignored.
    const std::vector<double> v = numbersOf(points);
    // With no full point, `any` stays false and open() answers no cost.
    if (v.size() < 2)
        return;
    out.include(v[0], v[1]);
    for (size_t i = 2; i + 1 < v.size(); i += 2)
        out.segment({{v[i - 2], v[i - 1]}, {v[i], v[i + 1]}}, 1);
    // The closing edge starts from the last full pair: with five numbers, size/2*2 is 4, so it
    // runs from (v[2],v[3]) back to the first point.
    if (closed)
        out.segment({{v[v.size() / 2 * 2 - 2], v[v.size() / 2 * 2 - 1]}, {v[0], v[1]}}, 1);
    out.endRun();
}

// An ellipse as a painter draws it: two halves each reaching over its height, a few dozen pieces.
void ellipseOutline(double cx, double cy, double rx, double ry, Outline& out) {
    rx = std::abs(rx);
    ry = std::abs(ry);
    out.include(cx - rx, cy - ry);
    out.include(cx + rx, cy + ry);
    // The ellipse is two halves, each spanning the full height. No run is recorded, so ellipses
    // add no reach.
    out.spans.push_back(2 * ry);
    out.spans.push_back(2 * ry);
    // Twice π times the larger radius is never less than the real perimeter.
    out.length += 2 * M_PI * std::max(rx, ry);
    out.points += 8;
}

} // namespace

SvgDrawingCost::Cost& SvgDrawingCost::Cost::operator+=(const Cost& other) {
    points += other.points;
    crossings += other.crossings;
    reach += other.reach;
    covers += other.covers;
    return *this;
}

// Points do not change with size. Crossings grow with the ratio, while covers and reach, being an
// area and squared lengths, grow with its square: at ratio 2, crossings double and covers
// quadruple. No cap is applied here, so covers can pass 1.
SvgDrawingCost::Cost SvgDrawingCost::Cost::scaled(double ratio) const {
    Cost out = *this;
    out.crossings *= ratio;
    out.covers *= ratio * ratio;
    out.reach *= ratio * ratio;
    return out;
}

void SvgDrawingCost::setCanvas(const QXmlStreamAttributes& root) {
    const std::vector<double> box = numbersOf(root.value(QLatin1String("viewBox")));
    double width = number(root, QLatin1String("width"));
    double height = number(root, QLatin1String("height"));
    // A percentage gives no units and counts as absent.
    if (root.value(QLatin1String("width")).contains(u'%'))
        width = 0;
    if (root.value(QLatin1String("height")).contains(u'%'))
        height = 0;
    // The units the shapes are drawn in: the view box's, else the declared size's.
    if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
        width = box[2];
        height = box[3];
    }
    // Falling back to 100 keeps the later divisions by width and height away from zero.
    _width = width > 0 ? width : 100;
    _height = height > 0 ? height : 100;
}

double SvgDrawingCost::scale() const {
    return _open.empty() ? 1 : _open.back().scale;
}

void SvgDrawingCost::close() {
    // Closing with nothing open does nothing.
    if (!_open.empty())
        _open.pop_back();
}

SvgDrawingCost::Cost SvgDrawingCost::open(QStringView name, const QXmlStreamAttributes& a) {
    // Inherits the innermost open style; at the root it takes the defaults: fill on, stroke off,
    // width 1.
    Style style = _open.empty() ? Style() : _open.back();
    const QString fill = property(a, QLatin1String("fill"));
    // An empty value keeps the inherited setting; any value other than "none" turns it on.
    if (!fill.isEmpty())
        style.fill = fill != QLatin1String("none");
    const QString stroke = property(a, QLatin1String("stroke"));
    if (!stroke.isEmpty())
        style.stroke = stroke != QLatin1String("none");
    const std::vector<double> width = numbersOf(property(a, QLatin1String("stroke-width")));
    if (!width.empty())
        style.strokeWidth = std::abs(width.front());
    const QString dashes = property(a, QLatin1String("stroke-dasharray"));
    // The dash period is the sum of the absolute lengths; "none" has no numbers, so its period of
    // 0 means no dashing.
    if (!dashes.isEmpty()) {
        const std::vector<double> v = numbersOf(dashes);
        style.dashPeriod = 0;
        for (double d : v)
            style.dashPeriod += std::abs(d);
        style.dashes = int(v.size());
    }
    style.scale *= transformScale(a.value(QLatin1String("transform")));
    style.scale = std::min(style.scale, 1e12);
    // The style is pushed even when the element turns out to draw nothing, so every open() needs
    // exactly one close().
    _open.push_back(style);

    Outline outline;
    bool closedShape = true;
    if (name == QLatin1String("path")) {
        pathOutline(a.value(QLatin1String("d")), outline);
    } else if (name == QLatin1String("polygon") || name == QLatin1String("polyline")) {
        pointsOutline(a.value(QLatin1String("points")), name == QLatin1String("polygon"), outline);
    } else if (name == QLatin1String("line")) {
        const double x1 = number(a, QLatin1String("x1")), y1 = number(a, QLatin1String("y1"));
        const double x2 = number(a, QLatin1String("x2")), y2 = number(a, QLatin1String("y2"));
        outline.segment({{x1, y1}, {x2, y2}}, 1);
        closedShape = false;
    } else if (name == QLatin1String("rect")) {
        const double x = number(a, QLatin1String("x")), y = number(a, QLatin1String("y"));
        const double w = std::abs(number(a, QLatin1String("width")));
        const double h = std::abs(number(a, QLatin1String("height")));
        // Only the two vertical sides are recorded as segments, since horizontal sides add no
        // span; the length and the two remaining corners are added directly. No run ends here, so
        // rects and lines add no reach.
        outline.segment({{x, y}, {x, y + h}}, 1);
        outline.segment({{x + w, y}, {x + w, y + h}}, 1);
        outline.length += 2 * w + 2 * h;
        outline.points += 2;
    } else if (name == QLatin1String("circle")) {
        const double r = number(a, QLatin1String("r"));
        ellipseOutline(number(a, QLatin1String("cx")), number(a, QLatin1String("cy")), r, r, outline);
    } else if (name == QLatin1String("ellipse")) {
        ellipseOutline(number(a, QLatin1String("cx")), number(a, QLatin1String("cy")),
                       number(a, QLatin1String("rx")), number(a, QLatin1String("ry")), outline);
    } else {
        return {};
    }
    // A shape that yielded no point, such as an empty d, costs nothing.
    if (!outline.any)
        return {};

    // In parts of the drawing: a span of its whole height is 1, an area of its whole area is 1.
    const double perHeight = style.scale / _height;
    const double perArea = style.scale * style.scale / (_width * _height);
    const bool fills = style.fill && closedShape;
    const double w = style.stroke ? style.strokeWidth : 0;
    Cost cost;
    cost.points = outline.points;
    // A fill's edges cross each covered scan line once; a stroke adds two edges, each reaching w
    // further. On a canvas 100 tall, a span of 30 with w 10 gives a fill 0.3 and a stroke 2×0.4 =
    // 0.8.
    for (double span : outline.spans) {
        if (fills)
            cost.crossings += std::min(span * perHeight, 1.0);
        if (style.stroke)
            cost.crossings += 2 * std::min((span + w) * perHeight, 1.0);
    }
    if (style.stroke && style.dashPeriod > 0) {
        // Every dash is an outline of its own, with its own ends.
        const double dashes = outline.length / style.dashPeriod * std::max(1, style.dashes);
        cost.points += qint64(std::min(dashes, 1e15));
        cost.crossings += std::min(dashes, 1e15) * std::min(w * perHeight, 1.0);
    }
    double area = 0;
    // A fill counts its bounding box; a stroke counts its width times its length, plus w² for the
    // ends. The sum is capped at the whole drawing.
    if (fills)
        area += (outline.right - outline.left) * (outline.bottom - outline.top);
    if (style.stroke)
        area += w * outline.length + w * w;
    cost.covers = std::min(area * perArea, 1.0);
    // Filling a connected outline, or stroking one with a pen wider than a pixel (a thin pen is
    // drawn line by line), costs the painter more the longer its segments: measured, about the
    // sum of their squared lengths in pixels, a fill half as much as a wide stroke. Kept in parts
    // of the height squared.
    const bool widePen = style.stroke && w * style.scale > 1;
    const double weight = (fills ? 0.5 : 0) + (widePen ? 1 : 0);
    // A filled path with a run reach of 2500, on a canvas 100 tall at scale 1, gives 0.5 × 2500 /
    // 10000 = 0.125.
    cost.reach = weight * outline.reach * perHeight * perHeight;
    return cost;
}

} // namespace lumaret
