/*
 * Holds the fixed sample catalogue as data: five categories and fourteen book entries, each built
 * by one helper that derives the digital flag, a year and the page list with optional media areas.
 * The generator turns these entries into files and catalogue.json, and the media names used here
 * must match the sound and video files it writes. withVideo is passed to every book but changes
 * only the books that carry media.
 */
#include "catalogue_entry.h"

namespace lumaret::sample {

namespace {
// Every sample book has exactly this many pages.
constexpr int kPagesPerBook = 8;

const CatalogueCategory kNovel{101, QStringLiteral("นวนิยาย")};
const CatalogueCategory kChildren{102, QStringLiteral("หนังสือเด็ก")};
const CatalogueCategory kScience{103, QStringLiteral("วิทยาศาสตร์")};
const CatalogueCategory kHistory{104, QStringLiteral("ประวัติศาสตร์")};
// In book(), only this category's id marks a book as digital.
const CatalogueCategory kDigital{107, QStringLiteral("Digital Book")};

// Pages 2 and 3 carry media: a sound area to tap, and a page that plays by itself (a small
// autoplay sound, then a video when one could be made).
std::vector<CataloguePage> pages(bool media, bool landscape, bool withVideo) {
    // Page numbers start at 1, so out[n - 1] holds page n.
    std::vector<CataloguePage> out;
    for (int n = 1; n <= kPagesPerBook; ++n)
        out.push_back(CataloguePage{n, {}});
    if (!media)
        return out;
    // Landscape pages are 0.625 page-widths high, portrait ones about 1.41.
    const int low = landscape ? 420 : 1000;
    // Coordinates are thousandths of the width on both axes, so a landscape page is 625 units high
    // and a portrait one about 1410; the sound areas sit at 420..570 or 1000..1150, inside either
    // height. Page 2 (index 1) gets two tappable areas side by side; area ids restart at 1 on each
    // page.
    out[1].areas.push_back(
        {1, QStringLiteral("bell.wav"), QStringLiteral("SOUND"), 100, low, 400, low + 150, false});
    out[1].areas.push_back(
        {2, QStringLiteral("chime.wav"), QStringLiteral("VOICE"), 600, low, 900, low + 150, false});
    // The "|" stays in the section file but becomes "_" in file names, matching the intro_1.wav
    // tone the generator writes.
    out[2].areas.push_back(
        {1, QStringLiteral("intro|1.wav"), QStringLiteral("AUTOPLAY"), 850, 40, 950, 130, false});
    if (withVideo) {
        // The video area ends at 560 on landscape and 900 on portrait pages, inside the page
        // height in both.
        const int bottom = landscape ? 560 : 900;
        out[2].areas.push_back(
            {2, QStringLiteral("clip1.mp4"), QStringLiteral("AUTOPLAY"), 150, 250, 850, bottom, true});
    }
    return out;
}

CatalogueEntry book(int id, const char* code, const QString& title, const QString& author,
                    const CatalogueCategory& category, int price, int salesRank, bool media, bool withVideo,
                    const QString& description) {
    CatalogueEntry b;
    b.productId = id;
    b.code = QString::fromLatin1(code);
    b.title = title;
    b.author = author;
    b.category = category;
    b.price = price;
    b.salesRank = salesRank;
    // A book is digital only by its category, and digital books get landscape pages.
    b.digital = category.id == kDigital.id;
    // Example: id 1001 gives 1001 % 9 = 2, so the year is 2562.
    b.yearBe = 2560 + id % 9;
    b.description = description;
    b.pages = pages(media, b.digital, withVideo);
    return b;
}
} // namespace

std::vector<CatalogueCategory> sampleCategories() {
    return {kNovel, kChildren, kScience, kHistory, kDigital};
}

std::vector<CatalogueEntry> sampleCatalogueEntries(bool withVideo) {
    // withVideo only affects entries whose media flag is true: 1001, 1002 and 1009.
    const bool v = withVideo;
    // Product ids run from 1001 to 1014 in order, and sales ranks 1 to 8 go to the first eight;
    // the others have 0. The archive flag below relies on 1014 being last.
    std::vector<CatalogueEntry> books{
        book(1001, "EB1001", QStringLiteral("สวนลับของมะลิ"), QStringLiteral("ปริยา ศรีสุข"), kNovel, 159, 1, true,
             v, QStringLiteral("เรื่องราวของเด็กหญิงผู้ค้นพบสวนลับหลังบ้านยาย พร้อมเสียงประกอบในหน้า 2 และ 3")),
        book(1002, "EB1002", QStringLiteral("Moonlight Stories"), QStringLiteral("Anna Brooks"), kChildren, 0,
             2, true, v, QStringLiteral("Bedtime stories under the moon. Free to read.")),
        book(1003, "EB1003", QStringLiteral("ดาราศาสตร์เบื้องต้น"), QStringLiteral("ดร. ธนา ดาวเรือง"), kScience,
             249, 3, false, v, QStringLiteral("ทำความรู้จักดวงดาว ดาวเคราะห์ และกาแล็กซีอย่างง่าย")),
        book(1004, "EB1004", QStringLiteral("History of Siam"), QStringLiteral("Prof. Chai Wong"), kHistory,
             299, 4, false, v, QStringLiteral("Seven centuries of history in eight illustrated pages.")),
        book(1005, "EB1005", QStringLiteral("นิทานก่อนนอน"), QStringLiteral("ยายแก้ว"), kChildren, 0, 5, false,
             v, QStringLiteral("นิทานสั้นสำหรับเด็ก อ่านฟรี")),
        book(1006, "EB1006", QStringLiteral("The Little Engineer"), QStringLiteral("Sam Carter"), kScience,
             189, 6, false, v, QStringLiteral("Gears, levers and bridges for young builders.")),
        book(1007, "EB1007", QStringLiteral("บันทึกนักเดินทาง"), QStringLiteral("กานต์ ภูผา"), kNovel, 219, 7,
             false, v, QStringLiteral("บันทึกการเดินทางจากเหนือจรดใต้")),
        book(1008, "EB1008", QStringLiteral("Ocean Friends"), QStringLiteral("Mia Tan"), kChildren, 129, 8,
             false, v, QStringLiteral("Meet the friendly creatures of the sea.")),
        book(1009, "DB1009", QStringLiteral("Animal Safari (Digital Edition)"),
             QStringLiteral("Lumaret Kids"), kDigital, 350, 0, true, v,
             QStringLiteral("A landscape picture book with sounds and a video.")),
        book(1010, "DB1010", QStringLiteral("หนังสือดิจิทัล: ผจญภัยในป่า"), QStringLiteral("Lumaret Kids"), kDigital,
             320, 0, false, v, QStringLiteral("หนังสือภาพแนวนอน ผจญภัยในป่าใหญ่")),
        book(1011, "DB1011", QStringLiteral("Space Explorers (Interactive)"), QStringLiteral("Lumaret Kids"),
             kDigital, 280, 0, false, v, QStringLiteral("Fly past the planets in landscape pictures.")),
        book(1012, "DB1012", QStringLiteral("ตัวเลขแสนสนุก ฉบับดิจิทัล"), QStringLiteral("Lumaret Kids"), kDigital,
             0, 0, false, v, QStringLiteral("เรียนรู้ตัวเลขกับภาพแนวนอน อ่านฟรี")),
        book(1013, "EB1013", QStringLiteral("Free Reading Sampler"), QStringLiteral("Lumaret Editors"),
             kNovel, 0, 0, false, v, QStringLiteral("Short pieces from our catalogue, free for everyone.")),
        book(1014, "EB1014", QStringLiteral("บทกวีแห่งสายน้ำ"), QStringLiteral("นที ริมฝั่ง"), kNovel, 99, 0, false,
             v, QStringLiteral("บทกวีว่าด้วยแม่น้ำ ลำคลอง และผู้คน")),
    };
    // This book has no prepared archive, so whole-book downloads take the on-demand road.
    books.back().preparedArchive = false;
    return books;
}

} // namespace lumaret::sample
