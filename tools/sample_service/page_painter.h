#pragma once

#include "catalogue_entry.h"

#include <QByteArray>
#include <QImage>

namespace lumaret::sample {

// Draws the catalogue's pictures: covers, page images (the page number large, the media areas
// outlined where the page's media-section file puts them), small page images and the
// placeholder cover.
class PagePainter {
public:
    static QByteArray coverJpeg(const CatalogueEntry& book);
    static QByteArray pageJpeg(const CatalogueEntry& book, const CataloguePage& page);
    static QByteArray miniJpeg(const CatalogueEntry& book, const CataloguePage& page);
    static QByteArray placeholderPng(int width, int height);
    // A page image of about 150 KB: fine noise that JPEG cannot squeeze.
    static QByteArray benchJpeg();

private:
    static QImage drawPage(const CatalogueEntry& book, const CataloguePage& page);
    static QByteArray encode(const QImage& image, const char* format, int quality);
};

} // namespace lumaret::sample
