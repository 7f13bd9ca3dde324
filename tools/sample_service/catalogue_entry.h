#pragma once

#include <QString>

#include <vector>

namespace lumaret::sample {

// One media area on a page, in thousandths of the page image's width (both axes).
struct CatalogueMediaArea {
    int id = 0;
    QString rawName; // as written in the media-section file ("intro|1.wav")
    QString mode;    // "SOUND", "VOICE", "AUTOPLAY"
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool video = false;
};

struct CataloguePage {
    int number = 0; // 1-based
    std::vector<CatalogueMediaArea> areas;
};

struct CatalogueCategory {
    int id = 0;
    QString name;
};

// One book of the fixed sample catalogue as the generator draws it (the running service reads the
// result back as a CatalogueBook).
struct CatalogueEntry {
    int productId = 0;
    QString code;
    QString title;
    QString author;
    QString description;
    CatalogueCategory category;
    int price = 0; // 0: free
    int yearBe = 2567;
    bool digital = false; // landscape picture book, category 107 "Digital Book"
    bool preparedArchive = true;
    int salesRank = 0; // 1 sells best; 0 not a best seller
    std::vector<CataloguePage> pages;
};

// The fixed sample catalogue: 14 books, four of them digital, four free, one whose archive is
// only made on demand.
std::vector<CatalogueEntry> sampleCatalogueEntries(bool withVideo);
std::vector<CatalogueCategory> sampleCategories();

} // namespace lumaret::sample
