#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace lumaret {

// What decoding an image will take, read from its structure without decoding a pixel: the size
// the decoder really produces (a GIF's canvas is its logical screen, an ICO entry's picture may
// be larger than its directory says), the passes a JPEG's scans make over its blocks, the
// coefficient memory of a multi-scan JPEG, and the parts of an SVG that its drawing expands to.
// Formats it has no reader of its own for take the size the image reader reports.
struct ImageProbe {
    // The image reader's name of the format ("jpeg", "png", "gif", "ico", "svg", ...); empty when
    // no reader recognises the data.
    QByteArray format;
    // What a full decode produces; invalid when the data declares none.
    QSize size;

    // JPEG: scans, and 8×8 blocks visited by all of them and by the output pass together.
    int scans = 0;
    qint64 blockVisits = 0;
    // JPEG: the decoder's working memory: the coefficients of the whole frame, kept until the
    // last scan when the frame is progressive, has several scans or a scan of fewer components
    // than the frame, else of the one row of blocks an interleaved frame streams through; and the
    // rows of samples it works on.
    qint64 coefficientBytes = 0;
    // Bytes of one decoded pixel (grey JPEGs decode to one byte, deep PNGs to eight).
    int bytesPerPixel = 4;

    // SVG: elements once every <use> is expanded (capped just above the limit), and what makes
    // a drawing unreadable here whatever its size (empty when nothing does).
    qint64 svgElements = 0;
    QString svgRefusal;
    // SVG: what drawing its shapes costs (SvgDrawingCost): the points of their outlines, the
    // edges crossing the drawing's whole height, the area painted in drawings' areas, and the
    // squared segment lengths of filled or widely stroked outlines in heights squared.
    qint64 svgPoints = 0;
    double svgCrossings = 0;
    double svgCovers = 0;
    double svgReach = 0;

    // Reads the structure; never throws. An SVG longer than `svgByteLimit` is not read at all, and
    // its elements are counted only up to just past `svgElementLimit`.
    static ImageProbe of(const QByteArray& data, qint64 svgByteLimit, qint64 svgElementLimit);

    // The picture the decoder itself makes when asked for `output`: a JPEG is scaled by eighths
    // while it decodes (to an eighth at most); other formats make their whole picture.
    QSize decodedSize(QSize output) const;

    // The most bytes a decode producing `output` holds at once: the data, the decoder's working
    // memory, the full or DCT-scaled picture and the scaled copy.
    qint64 peakBytes(QSize output, qint64 dataBytes) const;
};

} // namespace lumaret
