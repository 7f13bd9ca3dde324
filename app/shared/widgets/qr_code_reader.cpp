/*
 * Turns a picture into 8-bit grey, wraps its pixels in a ZXing view and searches it for QR codes
 * only, collecting each decoded text as UTF-8. firstText reduces that list to one non-empty text.
 */
#include "shared/widgets/qr_code_reader.h"

#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace lumaret {

QImage QrCodeReader::toGrey(const QImage& image) {
    if (image.isNull())
        return {};
    // An image that is already grey is returned unchanged.
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    // A code saved on a transparent background would turn black on black without this.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        // Painting over white blends the alpha away, so transparent pixels come out as white
        // paper.
        painter.drawImage(0, 0, image);
    }
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

QStringList QrCodeReader::read(const QImage& image) {
    const QImage grey = toGrey(image);
    if (grey.isNull() || grey.width() <= 0 || grey.height() <= 0)
        return {};
    // The view points into grey's own pixels with Qt's padded row stride, so grey must stay alive
    // through ReadBarcodes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // These settings make the search slower but more thorough, and codes turned on their side are
    // also tried.
    hints.setTryHarder(true);
    hints.setTryRotate(true);

    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        // Results that did not decode are skipped, so each entry is a decoded code.
        if (!result.isValid())
            continue;
        const std::string text = result.text();
        // The explicit size means the text is not cut short at an embedded zero byte.
        texts << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return texts;
}

QString QrCodeReader::firstText(const QImage& image) {
    for (const QString& text : read(image))
        if (!text.isEmpty())
            return text;
    return {};
}

} // namespace lumaret
