/*
 * Paints a centred, rotated label box with the given text over its parent without taking input.
 * Mouse events pass through to what lies below, the background stays transparent, and setText
 * repaints.
 */
#include "modules/shelf/presentation/widgets/sample_watermark.h"

#include <QPainter>
#include <QPainterPath>

#include <numbers>

namespace lumaret {

SampleWatermark::SampleWatermark(Style style, QWidget* parent) : QWidget(parent), _style(style) {
    setObjectName(QStringLiteral("sampleWatermark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SampleWatermark::setText(const QString& text) {
    _text = text;
    update();
}

void SampleWatermark::paintEvent(QPaintEvent*) {
    // With no text nothing is drawn, not even the box.
    if (_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPixelSize(_style.pixelSize);
    font.setWeight(QFont::Black);
    if (_style.letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, _style.letterSpacing);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(_text), metrics.height());
    // The box is the text plus padding on each side: with the default padding of 6 and 3, text of
    // 60 × 14 gives a 72 × 20 box.
    const QSizeF boxSize(textSize.width() + 2 * _style.horizontalPadding,
                         textSize.height() + 2 * _style.verticalPadding);
    painter.translate(rect().center());
    // Rotates by −0.6 rad ≈ −34.4° about the widget's centre; the box is then centred on that
    // origin.
    painter.rotate(kAngleRadians * 180.0 / std::numbers::pi);
    const QRectF box(QPointF(-boxSize.width() / 2, -boxSize.height() / 2), boxSize);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, _style.boxColour);
    if (_style.shadow) {
        painter.setPen(QColor(0, 0, 0, 90));
        // The shadow is drawn first, offset by (1.5, 2) in the turned coordinates, so the text
        // lies over it.
        painter.drawText(box.translated(1.5, 2), Qt::AlignCenter, _text);
    }
    painter.setPen(_style.textColour);
    painter.drawText(box, Qt::AlignCenter, _text);
}

} // namespace lumaret
