#include "platform/images/image_probe.h"

#include "platform/images/svg_drawing_cost.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace lumaret {

namespace {

int be16(const QByteArray& d, qsizetype at) {
    return (uchar(d[at]) << 8) | uchar(d[at + 1]);
}

qint64 be32(const QByteArray& d, qsizetype at) {
    return (qint64(uchar(d[at])) << 24) | (uchar(d[at + 1]) << 16) | (uchar(d[at + 2]) << 8) |
           uchar(d[at + 3]);
}

int le16(const QByteArray& d, qsizetype at) {
    return uchar(d[at]) | (uchar(d[at + 1]) << 8);
}

qint64 le32(const QByteArray& d, qsizetype at) {
    return qint64(le16(d, at)) | (qint64(le16(d, at + 2)) << 16);
}

qint64 ceilDiv(qint64 a, qint64 b) {
    return (a + b - 1) / b;
}

qint64 pixels(QSize s) {
    return s.isValid() ? qint64(s.width()) * s.height() : 0;
}

struct JpegComponent {
    int id = 0;
    int h = 1;
    int v = 1;
    qint64 blocks = 0; // padded to whole MCUs, as the decoder allocates them
    qint64 blocksWide = 0;
};

bool isFrameMarker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the markers as a decoder does: segments by their length, entropy-coded data up to the
// next marker (0xFF followed by anything but a stuffed zero, a restart marker or fill).
void probeJpeg(const QByteArray& d, ImageProbe& probe) {
    const qsizetype n = d.size();
    std::vector<JpegComponent> components;
    bool progressive = false;
    // The first scan holds fewer components than the frame: the decoder then buffers the whole
    // frame, whatever the rest of the file is.
    bool partialScan = false;
    qsizetype at = 2;
    while (at + 1 < n) {
        if (uchar(d[at]) != 0xFF) {
            ++at; // stray bytes between segments, skipped by decoders too
            continue;
        }
        const int marker = uchar(d[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xD8) {
            at += 2;
            continue;
        }
        if (at + 4 > n)
            break;
        const int length = be16(d, at + 2);
        const qsizetype body = at + 4;
        const qsizetype end = at + 2 + length;
        if (length < 2 || end > n)
            break;
        if (isFrameMarker(marker) && components.empty() && length >= 8) {
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            const int height = be16(d, body + 1);
            const int width = be16(d, body + 3);
            const int count = uchar(d[body + 5]);
            if (length < 8 + 3 * count || count == 0)
                break;
            probe.size = QSize(width, height);
            int hMax = 1;
            int vMax = 1;
            for (int c = 0; c < count; ++c) {
                const int sampling = uchar(d[body + 6 + 3 * c + 1]);
                JpegComponent comp;
                comp.id = uchar(d[body + 6 + 3 * c]);
                comp.h = std::max(1, sampling >> 4);
                comp.v = std::max(1, sampling & 0x0F);
                hMax = std::max(hMax, comp.h);
                vMax = std::max(vMax, comp.v);
                components.push_back(comp);
            }
            for (JpegComponent& comp : components) {
                const qint64 wide = ceilDiv(ceilDiv(qint64(width) * comp.h, hMax), 8);
                const qint64 high = ceilDiv(ceilDiv(qint64(height) * comp.v, vMax), 8);
                comp.blocksWide = ceilDiv(wide, comp.h) * comp.h;
                comp.blocks = comp.blocksWide * (ceilDiv(high, comp.v) * comp.v);
            }
            probe.bytesPerPixel = count == 1 ? 1 : 4;
        } else if (marker == 0xDA && length >= 3) {
            ++probe.scans;
            const int inScan = uchar(d[body]);
            if (probe.scans == 1 && inScan < int(components.size()))
                partialScan = true;
            for (int c = 0; c < inScan && body + 1 + 2 * c < end; ++c) {
                const int id = uchar(d[body + 1 + 2 * c]);
                for (const JpegComponent& comp : components) {
                    if (comp.id == id)
                        probe.blockVisits += comp.blocks;
                }
            }
            // A scan costs its set-up even over a tiny frame.
            probe.blockVisits += 1;
            at = end;
            while (at + 1 < n) {
                const char* next = static_cast<const char*>(memchr(d.constData() + at, 0xFF, size_t(n - at)));
                if (!next)
                    break;
                at = next - d.constData();
                if (at + 1 >= n)
                    break;
                const int following = uchar(d[at + 1]);
                if (following == 0x00 || following == 0xFF || (following >= 0xD0 && following <= 0xD7)) {
                    at += following == 0xFF ? 1 : 2;
                    continue;
                }
                break;
            }
            if (at + 1 >= n)
                break;
            continue;
        }
        at = end;
    }
    qint64 frameBlocks = 0;
    qint64 rowBlocks = 0;
    for (const JpegComponent& comp : components) {
        frameBlocks += comp.blocks;
        rowBlocks += comp.blocksWide * comp.v;
    }
    // The output pass visits every block once more.
    probe.blockVisits += frameBlocks;
    // Sequential files whose first scan interleaves every component stream through one row of
    // blocks; anything else (progressive, several scans, or a scan of fewer components than the
    // frame, baseline too) keeps every coefficient (64 of two bytes a block) until the end.
    const bool wholeFrame = progressive || probe.scans > 1 || partialScan;
    probe.coefficientBytes = (wholeFrame ? frameBlocks : rowBlocks) * 64 * 2;
    // Beside them the decoder holds a few rows of blocks as samples: the rows being decoded, the
    // rows above and below them that smooth upsampling reads, and the upsampled and converted
    // lines.
    probe.coefficientBytes += rowBlocks * 64 * 4;
}

void probePng(const QByteArray& d, ImageProbe& probe) {
    if (d.size() < 26 || d.mid(12, 4) != "IHDR")
        return;
    probe.size =
        QSize(int(std::min<qint64>(be32(d, 16), INT_MAX)), int(std::min<qint64>(be32(d, 20), INT_MAX)));
    probe.bytesPerPixel = uchar(d[24]) == 16 ? 8 : 4;
}

void probeGif(const QByteArray& d, ImageProbe& probe) {
    if (d.size() < 10)
        return;
    // Frames are painted onto a canvas of the logical screen.
    const QSize screen(le16(d, 6), le16(d, 8));
    if (!screen.isEmpty())
        probe.size = screen;
}

QSize entryPicture(const QByteArray& d, qint64 offset, qint64 length) {
    if (offset < 0 || length < 24 || offset + 24 > d.size())
        return {};
    static const QByteArray pngSignature("\x89PNG\r\n\x1A\n", 8);
    if (d.mid(offset, 8) == pngSignature)
        return QSize(int(std::min<qint64>(be32(d, offset + 16), INT_MAX)),
                     int(std::min<qint64>(be32(d, offset + 20), INT_MAX)));
    // A device-independent bitmap: its height counts the mask below the picture too.
    const qint64 width = le32(d, offset + 4);
    const qint64 height = le32(d, offset + 8);
    return QSize(int(std::min<qint64>(std::llabs(width), INT_MAX)),
                 int(std::min<qint64>(std::llabs(height) / 2, INT_MAX)));
}

// The largest picture any entry holds, whatever the directory declares.
void probeIco(const QByteArray& d, ImageProbe& probe) {
    if (d.size() < 6)
        return;
    const int count = le16(d, 4);
    QSize largest;
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= d.size(); ++i) {
        const qsizetype entry = 6 + 16 * i;
        QSize declared(uchar(d[entry]) == 0 ? 256 : uchar(d[entry]),
                       uchar(d[entry + 1]) == 0 ? 256 : uchar(d[entry + 1]));
        const QSize held = entryPicture(d, le32(d, entry + 12), le32(d, entry + 8));
        for (const QSize s : {declared, held}) {
            if (s.isValid() && pixels(s) > pixels(largest))
                largest = s;
        }
    }
    if (largest.isValid())
        probe.size = largest;
}

// Counts the elements an SVG draws with every <use> expanded, and what drawing their shapes
// costs (SvgDrawingCost): each element with an id records the elements and the cost below it and
// the references it makes, and a reference costs what it names, expanded in turn and scaled by
// the transforms above the reference. Stops counting once the element limit is passed.
void probeSvg(const QByteArray& d, ImageProbe& probe, qint64 limit) {
    if (d.startsWith("\x1F\x8B")) {
        probe.svgRefusal = QStringLiteral("it is compressed");
        return;
    }
    constexpr int kMaxDepth = 256;
    struct Use {
        QString id;
        double scale = 1;
    };
    struct Part {
        qint64 elements = 1;
        SvgDrawingCost::Cost cost;
        double scale = 1;
        std::vector<Use> uses;
    };
    QHash<QString, Part> named;
    std::vector<Part> open;
    std::vector<QString> openIds;
    Part document;
    document.elements = 0;
    SvgDrawingCost drawing;
    qint64 raw = 0;
    QXmlStreamReader xml(d);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++raw > limit) {
                probe.svgElements = limit + 1;
                return;
            }
            if (open.size() >= kMaxDepth) {
                probe.svgRefusal = QStringLiteral("its elements nest too deep");
                return;
            }
            const QStringView name = xml.name();
            if (name == QLatin1String("image")) {
                // Its picture would be decoded by the drawing, outside every budget here.
                probe.svgRefusal = QStringLiteral("it embeds a picture");
                return;
            }
            const QXmlStreamAttributes attributes = xml.attributes();
            if (raw == 1)
                drawing.setCanvas(attributes);
            Part part;
            part.cost = drawing.open(name, attributes);
            part.scale = drawing.scale();
            if (name == QLatin1String("use")) {
                QStringView href =
                    attributes.value(QStringLiteral("http://www.w3.org/1999/xlink"), QStringLiteral("href"));
                if (href.isEmpty())
                    href = attributes.value(QStringLiteral("href"));
                if (href.startsWith(QLatin1Char('#')))
                    part.uses.push_back({href.mid(1).toString(), part.scale});
            }
            open.push_back(std::move(part));
            openIds.push_back(attributes.value(QStringLiteral("id")).toString());
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            drawing.close();
            Part part = std::move(open.back());
            const QString id = openIds.back();
            open.pop_back();
            openIds.pop_back();
            if (!id.isEmpty())
                named.insert(id, part);
            Part& parent = open.empty() ? document : open.back();
            parent.elements += part.elements;
            parent.cost += part.cost;
            parent.uses.insert(parent.uses.end(), part.uses.begin(), part.uses.end());
        }
    }
    if (xml.hasError() && raw == 0)
        return;
    struct Expanded {
        qint64 elements = 0;
        SvgDrawingCost::Cost cost;
    };
    // By id: what the named part costs with its references expanded, at its own scale.
    QHash<QString, Expanded> expanded;
    QSet<QString> expanding;
    bool cyclic = false;
    std::function<Expanded(const Part&, int)> cost = [&](const Part& part, int depth) -> Expanded {
        Expanded total{part.elements, part.cost};
        for (const Use& use : part.uses) {
            if (total.elements > limit)
                break;
            const auto target = named.constFind(use.id);
            if (target == named.constEnd())
                continue;
            const double ratio = target->scale > 0 ? use.scale / target->scale : 1;
            if (const auto known = expanded.constFind(use.id); known != expanded.constEnd()) {
                total.elements += known->elements;
                total.cost += known->cost.scaled(ratio);
                continue;
            }
            if (expanding.contains(use.id) || depth >= kMaxDepth) {
                cyclic = true;
                return {limit + 1, total.cost};
            }
            expanding.insert(use.id);
            const Expanded one = cost(*target, depth + 1);
            expanding.remove(use.id);
            expanded.insert(use.id, one);
            total.elements += one.elements;
            total.cost += one.cost.scaled(ratio);
        }
        total.elements = std::min(total.elements, limit + 1);
        return total;
    };
    const Expanded whole = cost(document, 0);
    probe.svgElements = whole.elements;
    probe.svgPoints = whole.cost.points;
    probe.svgCrossings = whole.cost.crossings;
    probe.svgCovers = whole.cost.covers;
    probe.svgReach = whole.cost.reach;
    if (cyclic)
        probe.svgRefusal = QStringLiteral("its references run in a circle or too deep");
}

} // namespace

ImageProbe ImageProbe::of(const QByteArray& data, qint64 svgByteLimit, qint64 svgElementLimit) {
    ImageProbe probe;
    QByteArray bytes = data; // shares the data; QBuffer needs a non-const array
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    probe.format = QImageReader::imageFormat(&buffer).toLower();
    if (probe.format == "jpeg" || probe.format == "jpg")
        probeJpeg(data, probe);
    else if (probe.format == "png")
        probePng(data, probe);
    else if (probe.format == "gif")
        probeGif(data, probe);
    else if (probe.format == "ico" || probe.format == "cur")
        probeIco(data, probe);
    else if (probe.format == "svg" || probe.format == "svgz") {
        // Reading the size of a drawing means parsing all of it: only one that passed.
        if (data.size() > svgByteLimit)
            return probe;
        probeSvg(data, probe, svgElementLimit);
        if (!probe.svgRefusal.isEmpty() || probe.svgElements > svgElementLimit)
            return probe;
    }
    if (!probe.size.isValid()) {
        buffer.seek(0);
        QImageReader reader(&buffer, probe.format);
        probe.size = reader.size();
    }
    return probe;
}

QSize ImageProbe::decodedSize(QSize output) const {
    const bool jpeg = format == "jpeg" || format == "jpg";
    if (!jpeg || !output.isValid() || output.isEmpty() || output == size || size.isEmpty())
        return size;
    // The decoder scales by eighths while it decodes, to the smallest that is not below the size
    // asked for; the rest is a scaled copy.
    const double f = std::min(double(size.width()) / output.width(), double(size.height()) / output.height());
    const int eighths = std::clamp(int(std::ceil(8 / f)), 1, 8);
    return QSize(int(ceilDiv(qint64(size.width()) * eighths, 8)),
                 int(ceilDiv(qint64(size.height()) * eighths, 8)));
}

qint64 ImageProbe::peakBytes(QSize output, qint64 dataBytes) const {
    // In floating point: a header may declare sizes whose byte counts overflow 64 bits.
    auto area = [](QSize s) { return s.isValid() ? double(s.width()) * s.height() : 0.0; };
    const bool scaled = output.isValid() && output != size;
    const double out = scaled ? area(output) * bytesPerPixel : 0;
    double total = 0;
    if (format == "jpeg" || format == "jpg") {
        const QSize decoded = decodedSize(output);
        total = double(dataBytes) + double(coefficientBytes) + area(decoded) * bytesPerPixel +
                (decoded != output ? out : 0);
    } else if (format == "svg" || format == "svgz") {
        // The parsed document holds several times its text; it draws straight at the output size.
        total = double(dataBytes) * 16 + area(output.isValid() ? output : size) * 4;
    } else {
        // Other decoders make the whole picture (GIF and ICO keep a second canvas), then a copy.
        const int canvases = (format == "gif" || format == "ico" || format == "cur") ? 2 : 1;
        total = double(dataBytes) + area(size) * bytesPerPixel * canvases + out;
    }
    return total >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(total);
}

} // namespace lumaret
