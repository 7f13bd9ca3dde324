#pragma once

#include <QImage>
#include <QStringList>

namespace lumaret {

// Finds the QR codes in a picture. Holds no state and touches no widget, so a worker thread may
// call it with its own copy of the image.
class QrCodeReader {
public:
    // The texts of the QR codes found, in the order they were found; a code that carries no text
    // gives an empty entry. A null image finds nothing.
    static QStringList read(const QImage& image);
    // The first non-empty text among those read, or an empty text when there is none.
    static QString firstText(const QImage& image);
    // The picture as 8-bit grey, transparent parts taken as white paper.
    static QImage toGrey(const QImage& image);
};

} // namespace lumaret
