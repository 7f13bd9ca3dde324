#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

namespace lumaret::test {

// A QR code of the text, black on white, side pixels square (quiet zone included).
inline QImage qrImage(const QString& text, int side = 240,
                      ZXing::CharacterSet encoding = ZXing::CharacterSet::UTF8) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEncoding(encoding).setMargin(4);
    const ZXing::BitMatrix bits = writer.encode(text.toStdWString(), side, side);
    const auto matrix = ZXing::ToMatrix<uint8_t>(bits);
    const QImage view(matrix.data(), matrix.width(), matrix.height(), matrix.width(),
                      QImage::Format_Grayscale8);
    return view.copy();
}

// A camera-like frame: a grey-ish scene of the given size with the code pasted at (x, y).
inline QImage sceneWith(const QImage& code, QSize size, QPoint at,
                        QImage::Format format = QImage::Format_RGB32) {
    QImage scene(size, format);
    scene.fill(QColor(0xC8, 0xC8, 0xC0));
    QPainter painter(&scene);
    painter.drawImage(at, code);
    return scene;
}

inline QImage blankImage(QSize size = {640, 480}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    return image;
}

} // namespace lumaret::test
