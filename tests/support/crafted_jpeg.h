#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>

namespace lumaret::test {

// A progressive JPEG of a few hundred bytes whose frame header declares `declared` pixels: the
// data is a 16 × 16 picture, so a decoder that believes the header allocates for the whole
// declared frame while reading almost nothing.
inline QByteArray craftedProgressiveJpeg(QSize declared) {
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(small);
    // SOF2: FF C2, length (2), precision (1), height (2), width (2).
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    if (frame < 0)
        return {};
    bytes[frame + 5] = char(declared.height() >> 8);
    bytes[frame + 6] = char(declared.height() & 0xFF);
    bytes[frame + 7] = char(declared.width() >> 8);
    bytes[frame + 8] = char(declared.width() & 0xFF);
    return bytes;
}

} // namespace lumaret::test
