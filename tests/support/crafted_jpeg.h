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

// What a hand-built JPEG declares. Every block of it is empty (one DC and one end-of-block code),
// so the file stays a few hundred bytes whatever frame it declares.
struct JpegRecipe {
    QSize declared;
    int components = 3;      // 1 (grey), 3 (YCbCr) or 4 (CMYK)
    bool progressive = true; // progressive frames keep every coefficient until the last scan
    bool subsampled = false; // 2×2 luma with 1×1 chroma (4:2:0), as cameras write
    int scans = 1;           // scans over every component (progressive only)
    // Components the scans hold, the first ones of the frame (0: all): a decoder keeps the whole
    // frame's coefficients whenever a scan holds fewer than the frame, baseline or not.
    int componentsInScan = 0;
    bool adobe = false; // an Adobe marker, as CMYK files carry (no colour transform)
};

// A JPEG built marker by marker from a recipe: SOI, a flat quantisation table, the frame header,
// one-code Huffman tables, `scans` scans over all components with two bytes of entropy data each,
// EOI. The data runs out long before the blocks do; decoders fill the rest with empty blocks.
inline QByteArray craftedJpeg(const JpegRecipe& recipe) {
    QByteArray out;
    auto byte = [&](int b) { out.append(char(b & 0xFF)); };
    auto word = [&](int w) {
        byte(w >> 8);
        byte(w);
    };
    byte(0xFF);
    byte(0xD8);
    if (recipe.adobe) {
        // APP14 "Adobe": version 100, no flags, transform 0.
        byte(0xFF);
        byte(0xEE);
        word(14);
        out.append("Adobe", 5);
        word(100);
        word(0);
        word(0);
        byte(0);
    }
    // DQT: table 0, 8-bit entries, all 1.
    byte(0xFF);
    byte(0xDB);
    word(67);
    byte(0x00);
    for (int i = 0; i < 64; ++i)
        byte(1);
    // SOF0 or SOF2.
    byte(0xFF);
    byte(recipe.progressive ? 0xC2 : 0xC0);
    word(8 + 3 * recipe.components);
    byte(8);
    word(recipe.declared.height());
    word(recipe.declared.width());
    byte(recipe.components);
    for (int c = 0; c < recipe.components; ++c) {
        byte(c + 1);
        byte(c == 0 && recipe.subsampled ? 0x22 : 0x11);
        byte(0);
    }
    // DHT: DC table 0 and AC table 0, each one code of one bit for symbol 0 (difference 0, EOB).
    for (int tableClass : {0x00, 0x10}) {
        byte(0xFF);
        byte(0xC4);
        word(2 + 1 + 16 + 1);
        byte(tableClass);
        byte(1);
        for (int i = 1; i < 16; ++i)
            byte(0);
        byte(0);
    }
    const int scans = recipe.progressive ? qMax(1, recipe.scans) : 1;
    const int inScan =
        recipe.componentsInScan > 0 ? qMin(recipe.componentsInScan, recipe.components) : recipe.components;
    for (int s = 0; s < scans; ++s) {
        byte(0xFF);
        byte(0xDA);
        word(6 + 2 * inScan);
        byte(inScan);
        for (int c = 0; c < inScan; ++c) {
            byte(c + 1);
            byte(0x00);
        }
        byte(0);                           // Ss
        byte(recipe.progressive ? 0 : 63); // Se: a DC scan when progressive
        byte(0);                           // Ah, Al
        byte(0);
        byte(0);
    }
    byte(0xFF);
    byte(0xD9);
    return out;
}

} // namespace lumaret::test
