/*
 * Draws the service's placeholder pictures with QPainter and encodes them to JPEG or PNG through
 * one in-memory encoder. Covers and pages take a hue from the book's product id, so each book
 * keeps its colour. drawPage renders a page once, and the result is encoded at full size or scaled
 * to a 180-pixel-wide thumbnail. The placeholder and the noise image depend on no book.
 */
#include "page_painter.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace lumaret::sample {

namespace {
QColor bookColour(const CatalogueEntry& book, int lightness) {
    // The hue moves 47 degrees per product id and wraps at 360: id 3 gives 141 and id 8 gives 16.
    // Callers change only the lightness.
    return QColor::fromHsl((book.productId * 47) % 360, 140, lightness);
}

QFont font(int pixelSize, bool bold) {
    QFont f(QStringLiteral("Noto Sans Thai"));
    // The family list is a fallback chain, so Thai text still draws when the first family is
    // missing.
    f.setFamilies(
        {QStringLiteral("Noto Sans Thai"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}
} // namespace

// Encodes into a QByteArray through a QBuffer, so no file is touched. Quality -1, as
// placeholderPng passes, leaves the choice to Qt.
QByteArray PagePainter::encode(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray PagePainter::coverJpeg(const CatalogueEntry& book) {
    QImage image(420, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 420, 600);
    gradient.setColorAt(0, bookColour(book, 150));
    gradient.setColorAt(1, bookColour(book, 60));
    p.fillRect(image.rect(), gradient);
    p.setPen(QPen(QColor(255, 255, 255, 200), 6));
    p.drawRoundedRect(QRectF(18, 18, 384, 564), 18, 18);
    p.setPen(Qt::white);
    p.setFont(font(38, true));
    p.drawText(QRectF(40, 90, 340, 260), Qt::AlignCenter | Qt::TextWordWrap, book.title);
    p.setFont(font(24, false));
    p.drawText(QRectF(40, 380, 340, 60), Qt::AlignCenter | Qt::TextWordWrap, book.author);
    p.setFont(font(20, true));
    // A digital book is labelled DIGITAL BOOK at any price; other books show FREE at price 0 and
    // E-BOOK otherwise.
    const QString badge = book.digital
                              ? QStringLiteral("DIGITAL BOOK")
                              : (book.price == 0 ? QStringLiteral("FREE") : QStringLiteral("E-BOOK"));
    p.drawText(QRectF(40, 500, 340, 40), Qt::AlignCenter, badge + QStringLiteral(" · ") + book.code);
    p.end();
    return encode(image, "JPEG", 85);
}

QImage PagePainter::drawPage(const CatalogueEntry& book, const CataloguePage& page) {
    // Digital books get a landscape 1280×800 page and the others a portrait 900×1272 one.
    const int width = book.digital ? 1280 : 900;
    const int height = book.digital ? 800 : 1272;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, QColor(253, 250, 242));
    gradient.setColorAt(1, bookColour(book, 225));
    p.fillRect(image.rect(), gradient);

    // Lines of "text" so the page looks like one and compresses like one.
    p.setPen(Qt::NoPen);
    for (int line = 0; line < 14; ++line) {
        // Bars start a quarter of the way down and step by height/28. At 1272 high the first is at
        // 318 and the fourteenth at 318 + 13×1272/28 = 908.
        const int y = height / 4 + line * height / 28;
        const int length = width * (55 + (line * 37 + page.number * 11) % 35) / 100;
        p.setBrush(QColor(90, 90, 110, 70));
        p.drawRoundedRect(QRectF(width * 0.08, y, length * 0.84, height / 80.0), 4, 4);
    }

    p.setPen(bookColour(book, 70));
    p.setFont(font(height / 5, true));
    // The page number fills the top 22% band, at a pixel size of a fifth of the page height.
    p.drawText(QRectF(0, height * 0.02, width, height * 0.22), Qt::AlignCenter, QString::number(page.number));
    p.setFont(font(std::max(18, height / 36), false));
    p.setPen(QColor(60, 60, 70));
    p.drawText(QRectF(width * 0.05, height * 0.92, width * 0.9, height * 0.06), Qt::AlignCenter,
               QStringLiteral("%1 — หน้า %2 / page %2").arg(book.title).arg(page.number));

    // Outline every media area where its file places it (both axes in page widths).
    for (const CatalogueMediaArea& area : page.areas) {
        // The vertical edges are also scaled by width/1000: on a 900-wide page, top 500 lands at y
        // 450.
        const QRectF r(area.left * width / 1000.0, area.top * width / 1000.0,
                       (area.right - area.left) * width / 1000.0, (area.bottom - area.top) * width / 1000.0);
        p.setBrush(area.video ? QColor(30, 30, 30, 60) : QColor(255, 200, 0, 70));
        p.setPen(QPen(area.video ? QColor(200, 30, 30) : QColor(200, 140, 0), 4, Qt::DashLine));
        p.drawRoundedRect(r, 10, 10);
        // The label's size is the smaller of a quarter of the box height and a ninth of its width,
        // but never under 12 pixels.
        p.setFont(font(std::max(12, static_cast<int>(std::min(r.height() / 4, r.width() / 9))), true));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, area.mode + QStringLiteral("\n") + area.rawName);
    }
    p.end();
    return image;
}

QByteArray PagePainter::pageJpeg(const CatalogueEntry& book, const CataloguePage& page) {
    return encode(drawPage(book, page), "JPEG", 85);
}

QByteArray PagePainter::miniJpeg(const CatalogueEntry& book, const CataloguePage& page) {
    // The page is drawn at full size and then scaled, so the thumbnail keeps the large page's
    // layout.
    return encode(drawPage(book, page).scaledToWidth(180, Qt::SmoothTransformation), "JPEG", 80);
}

QByteArray PagePainter::placeholderPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter p(&image);
    p.setPen(QColor(0x9E, 0x9E, 0x9E));
    p.setFont(font(std::max(12, width / 8), true));
    // The label names the requested size, such as 300×450.
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("%1×%2").arg(width).arg(height));
    p.end();
    return encode(image, "PNG", -1);
}

QByteArray PagePainter::benchJpeg() {
    QImage image(1000, 1400, QImage::Format_RGB32);
    // A fixed seed makes the noise, and so the encoded bytes, the same on every call.
    QRandomGenerator noise(2568);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = 180 + static_cast<int>(noise.bounded(60));
            line[x] = qRgb(grey, grey, grey + 10 > 255 ? 255 : grey + 10);
        }
    }
    // Quality chosen so that the noise lands near 150 KB.
    for (int quality : {30, 22, 15, 10}) {
        const QByteArray bytes = encode(image, "JPEG", quality);
        if (bytes.size() <= 200 * 1024)
            return bytes;
    }
    // If quality 10 is still too large, the image is shrunk to 700 wide and returned without
    // another size check.
    return encode(image.scaledToWidth(700), "JPEG", 10);
}

} // namespace lumaret::sample
