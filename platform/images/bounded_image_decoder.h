#pragma once

#include "platform/images/image_probe.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace lumaret {

class DecodeStop;

// The one way images from outside are decoded: every load of the image loader, the shelf's
// banners and the reader's page-size reads go through here. Before a decoder sees the data, the
// image's structure (ImageProbe) is checked against the pixel budget of the load and against
// budgets of the work itself: the bytes the decode will hold, the scans and block passes of a
// JPEG, the size and expansion of an SVG and what its shapes cost to draw. The decoder then reads the data
// through a device that a DecodeStop can close, and what it produced is checked and scaled again, so a format
// whose header understates its picture is still held to the budget and the size asked.
//
// Synchronous and thread-safe: callers run it on a worker thread. Throws ImageLoadError: TooLarge
// for anything over a budget, Decode for data that is no readable image, Stopped for a decode whose
// stop was raised.
class BoundedImageDecoder {
public:
    // The most bytes one decode may hold (the data, the decoder's working memory, the picture and
    // its scaled copy). A 36-megapixel progressive page of YCbCr 4:2:0 needs about 140 MB; the
    // same page in CMYK, about 310 MB, is refused.
    static constexpr qint64 kMaxDecodeBytes = 192LL * 1024 * 1024;
    // The most 8×8 blocks a JPEG decode may visit over all its scans and its output pass, about
    // half a second of decoding: a real progressive page of ten scans visits a few million.
    static constexpr qint64 kMaxBlockVisits = 48'000'000;
    // The most scans a JPEG may have; encoders write about ten.
    static constexpr int kMaxScans = 500;
    // An SVG's text and the elements its drawing expands to (every <use> drawn out).
    static constexpr qint64 kMaxSvgBytes = 1024 * 1024;
    static constexpr qint64 kMaxSvgElements = 20'000;
    // What one drawing's shapes may cost (SvgDrawingCost), each far above ordinary drawings and
    // each well below what keeps a painter busy for a second: the points of their outlines; the
    // edges an average scan line crosses; how often their paint covers the whole drawing; and
    // the sum of the squared lengths, in pixels, of the segments of filled or widely stroked
    // outlines, a fill counting half (a wide stroke costs up to 25 ns per square pixel of it).
    static constexpr qint64 kMaxSvgPoints = 200'000;
    static constexpr qint64 kMaxSvgCrossings = 10'000;
    static constexpr qint64 kMaxSvgCovers = 256;
    static constexpr qint64 kMaxSvgReach = 40'000'000;

    struct Plan {
        ImageProbe probe;
        // What the decoder is asked for: the probed size scaled to the target.
        QSize scaled;
        // The most bytes the decode holds at once.
        qint64 bytes = 0;
    };

    // The structure and the cost of decoding `data` to `target`, checking nothing.
    static Plan measure(const QByteArray& data, QSize target);
    // measure(), then every budget: throws ImageLoadError when one is exceeded. `what` names the
    // image in error texts.
    static Plan plan(const QByteArray& data, QSize target, qint64 maxPixels, const QString& what);
    // Decodes according to a plan made for the same data and target.
    static QImage decode(const QByteArray& data, const Plan& plan, qint64 maxPixels, const QString& what,
                         const DecodeStop* stop = nullptr);
    static QImage decode(const QByteArray& data, QSize target, qint64 maxPixels, const QString& what);

    // The size a file's picture decodes to, read from its first bytes only (cheap enough for the
    // UI thread); invalid when they do not tell.
    static QSize sizeOfFile(const QString& path);

    // The size a picture of `original` is decoded at for `target` (see NetworkImageLoader::load):
    // never larger than the original.
    static QSize scaledSize(QSize original, QSize target);
};

} // namespace lumaret
