#include "modules/shelf/data/models/media_section.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lumaret {

namespace {

// A number the outline cannot use counts as 0, as the file format has always read it; values
// that parse but are not finite make the whole point unusable instead.
bool readCoordinate(QStringView text, double& out) {
    out = 0;
    text = text.trimmed();
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    char ascii[64];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof ascii))
        return true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f)
            return true;
        ascii[i] = static_cast<char>(c);
    }
    // from_chars reads the same decimal forms everywhere, whatever the process locale says.
    double value = 0;
    const char* end = ascii + text.size();
    const auto [stop, error] = std::from_chars(ascii, end, value);
    if (error == std::errc::result_out_of_range)
        return false; // beyond a double's range: no finite position
    if (error != std::errc() || stop != end)
        return true;
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Fills out[] with the first N pieces of text split at sep (the last one ends at the next sep or
// at the end) and answers how many there were.
template <qsizetype N> qsizetype splitFirst(QStringView text, QChar sep, QStringView (&out)[N]) {
    qsizetype count = 0;
    qsizetype start = 0;
    while (count < N) {
        const qsizetype at = text.indexOf(sep, start);
        if (at < 0) {
            out[count++] = text.sliced(start);
            break;
        }
        out[count++] = text.sliced(start, at - start);
        start = at + 1;
    }
    return count;
}

// The modes a book uses share one constant string each instead of one copy per area.
QString modeOf(QStringView text) {
    static const QString known[] = {QStringLiteral("AUTOPLAY"), QStringLiteral("SOUND"),
                                    QStringLiteral("VOICE"), QStringLiteral("VIDEO")};
    for (const QString& mode : known) {
        if (text == mode)
            return mode;
    }
    return text.toString();
}

double sizeOf(double extent) {
    return extent < 0.01 ? 0.05 : extent;
}

double relative(double value, double origin, double extent) {
    const double fraction = extent > 0 ? (value - origin) / extent : 0;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace

MediaSection MediaSection::fromText(QStringView line) {
    QStringView fields[4];
    if (splitFirst(line, u':', fields) < 4)
        throw MediaSectionFormatError("Invalid media line format");

    MediaSection section;
    bool idOk = false;
    section.id = fields[0].trimmed().toInt(&idOk);
    if (!idOk)
        section.id = 0;
    section.rawName = fields[1].trimmed().toString();
    section.mode = modeOf(fields[2].trimmed());
    section.name = section.rawName.contains(u'|') ? QString(section.rawName).replace(u'|', u'_').trimmed()
                                                  : section.rawName;

    // Outlines rarely have more than a handful of points: collect them on the stack first so
    // that the area allocates its point list once, at its final size.
    QVarLengthArray<QPointF, 16> raw;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    const QStringView outline = fields[3].trimmed();
    for (qsizetype start = 0; start <= outline.size();) {
        qsizetype end = outline.indexOf(u'#', start);
        if (end < 0)
            end = outline.size();
        const QStringView pointText = outline.sliced(start, end - start);
        start = end + 1;
        if (pointText.trimmed().isEmpty())
            continue;
        QStringView values[2];
        const qsizetype n = splitFirst(pointText, u',', values);
        double x = 0;
        double y = 0;
        if (n < 2 || !readCoordinate(values[0], x) || !readCoordinate(values[1], y))
            continue;
        raw.push_back(QPointF(x, y));
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    if (raw.isEmpty())
        throw MediaSectionFormatError("Media line has no usable point");

    // Outlines come in thousandths, percent or fractions; the largest value tells which.
    const double scale = (maxX > 100 || maxY > 100) ? 1000 : (maxX > 1.1 || maxY > 1.1) ? 100 : 1;
    section.left = minX / scale;
    section.top = minY / scale;
    section.width = sizeOf((maxX - minX) / scale);
    section.height = sizeOf((maxY - minY) / scale);
    // Finite corners can still be too far apart for a double: the extent overflows to infinity.
    if (!std::isfinite(section.width) || !std::isfinite(section.height))
        throw MediaSectionFormatError("Media line has no finite box");
    section.points.reserve(raw.size());
    for (const QPointF& p : raw)
        section.points.append(QPointF(relative(p.x() / scale, section.left, section.width),
                                      relative(p.y() / scale, section.top, section.height)));
    return section;
}

} // namespace lumaret
