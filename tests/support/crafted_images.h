#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace lumaret::test {

// Small files whose headers say one thing and whose content another, for the image formats
// besides JPEG (crafted_jpeg.h).

// A GIF whose logical screen is `screen` and whose only frame is `frame`: decoders paint frames
// onto a canvas of the screen's size, whatever the frame declares.
inline QByteArray craftedGif(QSize screen, QSize frame) {
    QByteArray out("GIF89a");
    auto word = [&](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    word(screen.width());
    word(screen.height());
    out.append(char(0x80)); // a global colour table of two entries
    out.append(char(0));
    out.append(char(0));
    out.append(QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));
    out.append(char(0x2C)); // image descriptor
    word(0);
    word(0);
    word(frame.width());
    word(frame.height());
    out.append(char(0));
    out.append(char(2)); // LZW minimum code size, one data block: clear, 0, end
    out.append(QByteArray("\x02\x44\x01\x00", 4));
    out.append(char(0x3B));
    return out;
}

// A one-bit PNG of `size` (a few kilobytes even for tens of megapixels).
inline QByteArray plainPng(QSize size) {
    QImage image(size, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An ICO of one entry whose directory declares `declared` (256 is written as 0) and whose data is
// `payload` (a PNG of any size).
inline QByteArray craftedIco(QSize declared, const QByteArray& payload) {
    QByteArray out;
    auto word = [&](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    auto dword = [&](qint64 v) {
        word(int(v & 0xFFFF));
        word(int((v >> 16) & 0xFFFF));
    };
    word(0);
    word(1); // icon
    word(1); // one entry
    out.append(char(declared.width() >= 256 ? 0 : declared.width()));
    out.append(char(declared.height() >= 256 ? 0 : declared.height()));
    out.append(char(0));
    out.append(char(0));
    word(1);
    word(32);
    dword(payload.size());
    dword(6 + 16);
    out.append(payload);
    return out;
}

// A PNG of `size` whose every pixel is different noise, so it does not compress: about four bytes
// a pixel.
inline QByteArray noisePng(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    quint32 state = 0x9E3779B9u;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = state;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An SVG declaring `declared` whose body repeats one small rectangle until it is about `bytes`
// long.
inline QByteArray paddedSvg(QSize declared, qsizetype bytes) {
    QByteArray out = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>")
                         .arg(declared.width())
                         .arg(declared.height())
                         .toUtf8();
    const QByteArray rect("<rect x='1' y='1' width='8' height='8' fill='#c80'/>\n");
    out.reserve(bytes + 64);
    while (out.size() < bytes)
        out.append(rect);
    out.append("</svg>");
    return out;
}

// An SVG of a few hundred bytes whose <use> references fan out: each level draws the level below
// twice, so `levels` levels draw 2^levels rectangles.
inline QByteArray fanOutSvg(int levels) {
    QString out = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' "
                                 "xmlns:xlink='http://www.w3.org/1999/xlink' width='100' height='100'>"
                                 "<defs><g id='l0'><rect width='1' height='1'/></g>");
    for (int i = 1; i <= levels; ++i)
        out += QStringLiteral("<g id='l%1'><use xlink:href='#l%2'/><use xlink:href='#l%2' x='1'/></g>")
                   .arg(i)
                   .arg(i - 1);
    out += QStringLiteral("</defs><use xlink:href='#l%1'/></svg>").arg(levels);
    return out.toUtf8();
}

// An SVG of `declared` size holding one <polygon> of `points` corners scattered over the whole
// drawing (a deterministic sequence), with the given stroke width and fill ("none" for none).
inline QByteArray scatteredPolygonSvg(QSize declared, int points, int strokeWidth, const QString& fill) {
    QByteArray out = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                                    "<polygon fill='%3' stroke='#000' stroke-width='%4' "
                                    "stroke-linejoin='round' points='")
                         .arg(declared.width())
                         .arg(declared.height())
                         .arg(fill)
                         .arg(strokeWidth)
                         .toUtf8();
    quint32 state = 12345;
    auto next = [&](int range) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(range));
    };
    out.reserve(qsizetype(points) * 7 + 128);
    for (int i = 0; i < points; ++i) {
        out.append(QByteArray::number(next(declared.width())));
        out.append(',');
        out.append(QByteArray::number(next(declared.height())));
        out.append(' ');
    }
    out.append("'/></svg>");
    return out;
}

// An SVG of `declared` size holding `count` small circles (radius 5) in a group that strokes them
// with `strokeWidth`.
inline QByteArray circlesSvg(QSize declared, int count, int strokeWidth) {
    QByteArray out = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                                    "<g fill='none' stroke='#036' stroke-width='%3'>")
                         .arg(declared.width())
                         .arg(declared.height())
                         .arg(strokeWidth)
                         .toUtf8();
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("<circle cx='%1' cy='%2' r='5'/>")
                       .arg(i % declared.width())
                       .arg((i / declared.width()) % declared.height())
                       .toUtf8());
    out.append("</g></svg>");
    return out;
}

// An SVG of `declared` size tracing a wavy line of `points` short steps, as drawings of outlines
// and hatching have.
inline QByteArray finePathSvg(QSize declared, int points) {
    QByteArray out = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                                    "<path fill='none' stroke='#333' stroke-width='1' d='M 0 10")
                         .arg(declared.width())
                         .arg(declared.height())
                         .toUtf8();
    for (int i = 1; i < points; ++i)
        out.append(QStringLiteral(" L %1 %2")
                       .arg(double(i % 1000) * declared.width() / 1000.0, 0, 'f', 1)
                       .arg(double(10 + (i / 1000) * 2 + (i % 2)), 0, 'f', 1)
                       .toUtf8());
    out.append("'/></svg>");
    return out;
}

} // namespace lumaret::test
