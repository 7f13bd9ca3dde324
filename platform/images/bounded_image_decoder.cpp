#include "platform/images/bounded_image_decoder.h"

#include "platform/images/decode_shutdown.h"
#include "platform/images/decode_stop.h"
#include "platform/images/image_load_error.h"

#include <QFile>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace lumaret {

namespace {

// Hands the data to the decoder through reads that a raised stop ends: the decoder then sees the
// end of its data and finishes at once. Not a QBuffer, which the JPEG reader would take whole in
// one go; every read is answered in full, as readers that take a whole part at once (an ICO's
// PNG entry) need, and the JPEG reader asks for a few kilobytes at a time.
class StoppableDataDevice : public QIODevice {
public:
    StoppableDataDevice(const QByteArray& data, const DecodeStop* stop) : _data(data), _stop(stop) {
        // Opening a device over memory cannot fail.
        (void)open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool stopped() const { return _stopped; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _data.size(); }
    bool seek(qint64 pos) override {
        if (pos < 0 || pos > _data.size())
            return false;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* out, qint64 maxSize) override {
        if (_stop && _stop->raised()) {
            _stopped = true;
            return 0;
        }
        const qint64 at = pos();
        const qint64 n = std::min(maxSize, qint64(_data.size()) - at);
        if (n <= 0)
            return 0;
        std::memcpy(out, _data.constData() + at, size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& _data;
    const DecodeStop* _stop;
    bool _stopped = false;
};

qint64 pixels(QSize s) {
    return qint64(s.width()) * s.height();
}

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / 1'000'000, 'f', 0) + QStringLiteral(" MB");
}

ImageLoadError tooLarge(const QString& what, const QString& why) {
    return ImageLoadError(ImageLoadError::Kind::TooLarge, QStringLiteral("Image %1 %2").arg(what, why));
}

ImageLoadError stopped(const QString& what) {
    return ImageLoadError(ImageLoadError::Kind::Stopped,
                          QStringLiteral("Decoding image %1 was stopped").arg(what));
}

// What drawing an SVG at `output` costs the painter, against the bounds of the work.
void checkSvgWork(const ImageProbe& probe, QSize output, const QString& what) {
    const double rows = output.isValid() && !output.isEmpty() ? output.height() : probe.size.height();
    if (probe.svgCrossings > BoundedImageDecoder::kMaxSvgCrossings)
        throw tooLarge(what,
                       QStringLiteral("is a drawing whose edges cross each line %1 times, over the limit "
                                      "of %2")
                           .arg(qint64(probe.svgCrossings))
                           .arg(BoundedImageDecoder::kMaxSvgCrossings));
    if (probe.svgCovers > BoundedImageDecoder::kMaxSvgCovers)
        throw tooLarge(what, QStringLiteral("is a drawing that paints its area %1 times over, over the limit "
                                            "of %2")
                                 .arg(qint64(probe.svgCovers))
                                 .arg(BoundedImageDecoder::kMaxSvgCovers));
    if (probe.svgPoints > BoundedImageDecoder::kMaxSvgPoints)
        throw tooLarge(what, QStringLiteral("is a drawing of %1 outline points, over the limit of %2")
                                 .arg(probe.svgPoints)
                                 .arg(BoundedImageDecoder::kMaxSvgPoints));
    const double reach = probe.svgReach * rows * rows;
    if (reach > double(BoundedImageDecoder::kMaxSvgReach))
        throw tooLarge(what, QStringLiteral("is a drawing of outlines too long to fill (%1 square pixels of "
                                            "segments, over the limit of %2)")
                                 .arg(reach, 0, 'g', 3)
                                 .arg(double(BoundedImageDecoder::kMaxSvgReach), 0, 'g', 3));
}

} // namespace

QSize BoundedImageDecoder::scaledSize(QSize original, QSize target) {
    if (!original.isValid() || original.isEmpty())
        return original;
    QSize wanted;
    if (target.width() > 0 && target.height() > 0)
        wanted = original.scaled(target, Qt::KeepAspectRatio);
    else if (target.width() > 0)
        wanted = QSize(target.width(),
                       qMax(1, qRound(double(original.height()) * target.width() / original.width())));
    else if (target.height() > 0)
        wanted = QSize(qMax(1, qRound(double(original.width()) * target.height() / original.height())),
                       target.height());
    else
        return original;
    // Never scale up: a bigger copy shows nothing more and costs memory.
    return wanted.width() >= original.width() ? original : wanted;
}

QSize BoundedImageDecoder::sizeOfFile(const QString& path) {
    // Headers come first in every format read here: a JPEG's frame header follows at most its
    // metadata segments (64 KB each), an SVG this short is parsed whole.
    constexpr qint64 kHeadBytes = 256 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(kHeadBytes);
    const ImageProbe probe = ImageProbe::of(head, kHeadBytes, kMaxSvgElements);
    return probe.svgRefusal.isEmpty() ? probe.size : QSize();
}

BoundedImageDecoder::Plan BoundedImageDecoder::measure(const QByteArray& data, QSize target) {
    Plan plan;
    plan.probe = ImageProbe::of(data, kMaxSvgBytes, kMaxSvgElements);
    plan.scaled = scaledSize(plan.probe.size, target);
    plan.bytes = plan.probe.peakBytes(plan.scaled, data.size());
    return plan;
}

BoundedImageDecoder::Plan BoundedImageDecoder::plan(const QByteArray& data, QSize target, qint64 maxPixels,
                                                    const QString& what) {
    Plan plan = measure(data, target);
    const ImageProbe& probe = plan.probe;
    const bool svg = probe.format == "svg" || probe.format == "svgz";
    if (svg && data.size() > kMaxSvgBytes)
        throw tooLarge(what, QStringLiteral("is a drawing of %1 bytes, over the limit of %2")
                                 .arg(data.size())
                                 .arg(kMaxSvgBytes));
    if (svg && !probe.svgRefusal.isEmpty())
        throw tooLarge(what, QStringLiteral("is a drawing that is not shown: %1").arg(probe.svgRefusal));
    if (svg && probe.svgElements > kMaxSvgElements)
        throw tooLarge(what, QStringLiteral("is a drawing of more than %1 elements").arg(kMaxSvgElements));
    if (svg)
        checkSvgWork(probe, plan.scaled, what);
    const QSize original = probe.size;
    if (!original.isValid() || original.isEmpty()) {
        QString why = QStringLiteral("it does not declare its size");
        if (probe.format.isEmpty())
            why = QStringLiteral("no reader knows its format");
        throw ImageLoadError(ImageLoadError::Kind::Decode,
                             QStringLiteral("Cannot decode image %1: %2").arg(what, why));
    }
    // A JPEG asked for at an eighth of its size or less (a page's thumbnail) is decoded at an
    // eighth by the decoder itself: that picture is what has to fit (its working memory is
    // budgeted below, as for any decode). Anything else is held to the size it declares.
    const QSize made = probe.decodedSize(plan.scaled);
    const bool eighth = made != original && qint64(made.width()) * 8 < qint64(original.width()) + 8;
    if (pixels(eighth ? made : original) > maxPixels)
        throw ImageLoadError(ImageLoadError::Kind::TooLarge,
                             QStringLiteral("Image %1 declares %2×%3 pixels, over the limit of %4")
                                 .arg(what)
                                 .arg(original.width())
                                 .arg(original.height())
                                 .arg(maxPixels));
    if (probe.scans > kMaxScans)
        throw tooLarge(what,
                       QStringLiteral("has %1 scans, over the limit of %2").arg(probe.scans).arg(kMaxScans));
    if (probe.blockVisits > kMaxBlockVisits)
        throw tooLarge(what, QStringLiteral("has %1 scans that would decode %2 blocks, over the limit of %3")
                                 .arg(probe.scans)
                                 .arg(probe.blockVisits)
                                 .arg(kMaxBlockVisits));
    if (plan.bytes > kMaxDecodeBytes)
        throw tooLarge(what, QStringLiteral("needs about %1 to decode, over the limit of %2")
                                 .arg(megabytes(plan.bytes), megabytes(kMaxDecodeBytes)));
    return plan;
}

QImage BoundedImageDecoder::decode(const QByteArray& data, const Plan& plan, qint64 maxPixels,
                                   const QString& what, const DecodeStop* stop) {
    if (stop && stop->raised())
        throw stopped(what);
    StoppableDataDevice device(data, stop);
    QImageReader reader(&device, plan.probe.format);
    reader.setAutoTransform(true);
    if (plan.scaled.isValid() && plan.scaled != plan.probe.size)
        reader.setScaledSize(plan.scaled);
    QImage image;
    {
        const DecodeShutdown::Decoding counted;
        image = reader.read();
        // Quitting may have given up on this decode while it ran.
        DecodeShutdown::stayIfGaveUp();
    }
    if (device.stopped())
        throw stopped(what);
    if (image.isNull())
        throw ImageLoadError(ImageLoadError::Kind::Decode,
                             QStringLiteral("Cannot decode image %1: %2").arg(what, reader.errorString()));
    // What came out, not only what was declared: a picture larger than planned is held to the
    // budget and scaled like any other.
    const QSize planned = plan.scaled;
    const QSize turned = planned.transposed();
    if (pixels(image.size()) > pixels(planned) && image.size() != turned) {
        if (pixels(image.size()) > maxPixels)
            throw tooLarge(what, QStringLiteral("decoded to %1×%2 pixels, over the limit of %3")
                                     .arg(image.width())
                                     .arg(image.height())
                                     .arg(maxPixels));
        const QSize wanted = scaledSize(image.size(), planned);
        if (wanted != image.size())
            image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QImage BoundedImageDecoder::decode(const QByteArray& data, QSize target, qint64 maxPixels,
                                   const QString& what) {
    const Plan checked = plan(data, target, maxPixels, what);
    return decode(data, checked, maxPixels, what);
}

} // namespace lumaret
