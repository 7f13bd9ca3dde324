/*
 * Converts a highlight stroke to and from JSON. Reading throws HighlightFormatError for a missing
 * member, a wrong JSON type, a non-finite point or an out-of-range colour.
 */
#include "modules/shelf/presentation/widgets/highlight_line.h"

#include <QJsonArray>

#include <cmath>

namespace lumaret {

QJsonObject HighlightLine::toJson() const {
    QJsonArray list;
    for (const QPointF& p : points)
        list.append(QJsonObject{{QStringLiteral("dx"), p.x()}, {QStringLiteral("dy"), p.y()}});
    // The colour goes out as a 64-bit integer, so ARGB values of 2^31 or more, such as any with
    // alpha 0x80 or above, stay positive.
    return QJsonObject{{QStringLiteral("points"), list},
                       {QStringLiteral("color"), static_cast<qint64>(color.rgba())},
                       {QStringLiteral("strokeWidth"), strokeWidth}};
}

HighlightLine HighlightLine::fromJson(const QJsonObject& json) {
    const QJsonValue points = json.value(QStringLiteral("points"));
    const QJsonValue color = json.value(QStringLiteral("color"));
    const QJsonValue width = json.value(QStringLiteral("strokeWidth"));
    if (!points.isArray() || !color.isDouble() || !width.isDouble())
        throw HighlightFormatError("highlight stroke needs points, color and strokeWidth");
    HighlightLine line;
    for (const QJsonValue& value : points.toArray()) {
        // A non-object entry becomes an empty object and so fails the dx/dy check below.
        const QJsonObject point = value.toObject();
        const QJsonValue dx = point.value(QStringLiteral("dx"));
        const QJsonValue dy = point.value(QStringLiteral("dy"));
        if (!dx.isDouble() || !dy.isDouble() || !std::isfinite(dx.toDouble()) ||
            !std::isfinite(dy.toDouble()))
            throw HighlightFormatError("highlight point needs finite dx and dy");
        line.points.append(QPointF(dx.toDouble(), dy.toDouble()));
    }
    const double argb = color.toDouble();
    // The colour must be a whole number in the 32-bit range: 0x80FFEB3B is written as 2164255547
    // and reads back as the same colour, while -1 or 1.5 throw.
    if (argb < 0 || argb > 4294967295.0 || argb != std::floor(argb))
        throw HighlightFormatError("highlight color is not a 32-bit ARGB value");
    line.color = QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(argb)));
    line.strokeWidth = width.toDouble();
    return line;
}

} // namespace lumaret
