/*
 * Writes the sample catalogue to disk: benchmark files, shared sound and video files, each book's
 * folder with manifest, cover, page data, section files, media copies and page images, prepared
 * zip archives, EPUBs for free books, and finally catalogue.json. ensure builds in a private
 * folder and renames it into place, treating any catalogue that Catalogue::load accepts as
 * finished, so concurrently starting services can share one. Because catalogue.json is written
 * last, a half-built folder never loads. Books of up to three pages go through writeBook; the 300-
 * and 1,000-page reader books go through writeLongBook, which draws cheaper pictures.
 */
#include "catalogue_generator.h"

#include "book_files.h"
#include "catalogue.h"
#include "epub_builder.h"
#include "media_factory.h"
#include "page_painter.h"
#include "zip_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

namespace lumaret::sample {

namespace {
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only when the file opened and every byte was written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QJsonObject category(const CatalogueCategory& c) {
    return QJsonObject{{"f01", c.id}, {"f02", c.name}};
}

bool isCompressed(const QString& name) {
    // Media copies are named like "tcontents.clip1.mp4.fdata", so the video test looks for ".mp4"
    // anywhere in the name, not only at the end.
    return name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".fcover")) ||
           name.contains(QLatin1String(".mp4"));
}
} // namespace

QJsonObject CatalogueGenerator::bookRecord(const CatalogueEntry& b) {
    // The category appears twice: directly under q58t030 and as the single link in the q58t055
    // array.
    QJsonArray links{QJsonObject{{"q58t030", category(b.category)}}};
    // Catalogue::load reads back f01, f10, f04, f21, f12 and the two nested objects; f18 and the
    // two arrays travel only inside the stored record. The author id is 500 + productId % 7, e.g.
    // 1001 gives 500.
    return QJsonObject{
        {"f01", b.productId},
        {"f10", b.code},
        {"f04", b.title},
        {"f18", b.description},
        {"f21", b.price},
        {"f12", b.yearBe},
        {"q58t040", QJsonObject{{"f01", 500 + b.productId % 7}, {"f04", b.author}}},
        {"q58t030", category(b.category)},
        {"q58t055", links},
        {"q58t053", QJsonArray{QJsonObject{{"f04", "tconfig.fcover"}}}},
    };
}

bool CatalogueGenerator::ensure(const QString& catalogueDir, QString* error) {
    Catalogue probe;
    QString ignored;
    // A catalogue that loads with the current generator version is reused as is; any load failure,
    // including an older version, leads to a full rebuild.
    if (probe.load(catalogueDir, &ignored))
        return true;

    // The process id keeps the build and old folders of services starting at the same time apart.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const QString building = catalogueDir + QStringLiteral(".building-") + suffix;
    // Clears leftovers of an earlier run that had the same process id.
    QDir(building).removeRecursively();
    std::fprintf(stderr, "lumaret-sample-service: generating the catalogue in %s\n",
                 QFile::encodeName(catalogueDir).constData());
    if (!generate(building, error)) {
        QDir(building).removeRecursively();
        return false;
    }
    // Another service may have finished first; its catalogue is as good as ours.
    if (probe.load(catalogueDir, &ignored)) {
        QDir(building).removeRecursively();
        return true;
    }
    // The current folder is moved aside before removal so that the final rename finds the target
    // name free.
    if (QFileInfo::exists(catalogueDir)) {
        const QString old = catalogueDir + QStringLiteral(".old-") + suffix;
        QDir().rename(catalogueDir, old);
        QDir(old).removeRecursively();
    }
    // If the rename fails, another process may have moved its catalogue in first; a loadable
    // catalogue there counts as success.
    if (!QDir().rename(building, catalogueDir)) {
        QDir(building).removeRecursively();
        if (probe.load(catalogueDir, &ignored))
            return true;
        *error = QStringLiteral("cannot move the new catalogue into ") + catalogueDir;
        return false;
    }
    return true;
}

bool CatalogueGenerator::writeMedia(const QString& mediaDir, bool* withVideo, QString* error) {
    if (!QDir().mkpath(mediaDir)) {
        *error = QStringLiteral("cannot create ") + mediaDir;
        return false;
    }
    // The && chain stops at the first failed write; intro_1.wav is the "_" form of the
    // "intro|1.wav" area name.
    const bool tones = writeFile(mediaDir + QStringLiteral("/bell.wav"), MediaFactory::toneWav(880, 700)) &&
                       writeFile(mediaDir + QStringLiteral("/chime.wav"), MediaFactory::toneWav(660, 900)) &&
                       writeFile(mediaDir + QStringLiteral("/intro_1.wav"), MediaFactory::toneWav(523, 1200));
    if (!tones) {
        *error = QStringLiteral("cannot write the sound files in ") + mediaDir;
        return false;
    }
    QString videoError;
    *withVideo = MediaFactory::writeVideo(mediaDir + QStringLiteral("/clip1.mp4"), &videoError);
    // A missing video is not an error: the false flag goes back to generate, which then builds the
    // entries without video areas.
    if (!*withVideo)
        std::fprintf(stderr, "lumaret-sample-service: no video areas in this catalogue: %s\n",
                     videoError.toLocal8Bit().constData());
    return true;
}

bool CatalogueGenerator::writeBook(const QString& dir, const CatalogueEntry& book, const QString& mediaDir,
                                   QString* error) {
    const QString bookDir = dir + QStringLiteral("/books/") + book.code;
    if (!QDir().mkpath(bookDir)) {
        *error = QStringLiteral("cannot create ") + bookDir;
        return false;
    }
    // From here ok is chained with &&, so after the first failure the remaining files are skipped
    // and the single error below is reported.
    bool ok = writeFile(bookDir + QStringLiteral("/pages.xml"), BookFiles::manifestXml(book)) &&
              writeFile(bookDir + QStringLiteral("/tconfig.fcover"), PagePainter::coverJpeg(book));
    for (const CataloguePage& page : book.pages) {
        ok = ok && writeFile(bookDir + QLatin1Char('/') + BookFiles::dataName(page.number),
                             BookFiles::pageData(book, page));
        if (!page.areas.empty()) {
            ok = ok && writeFile(bookDir + QLatin1Char('/') + BookFiles::sectionsName(page.number),
                                 BookFiles::sectionsText(page));
            for (const CatalogueMediaArea& area : page.areas) {
                // The shared media file is stored under the "|"-to-"_" name, e.g. "intro|1.wav" is
                // copied from intro_1.wav.
                QString source = area.rawName;
                source.replace(QLatin1Char('|'), QLatin1Char('_'));
                const QString target = bookDir + QLatin1Char('/') + BookFiles::mediaFileName(area);
                // QFile::copy does not overwrite an existing file, so any earlier copy is removed
                // first.
                QFile::remove(target);
                ok = ok && QFile::copy(mediaDir + QLatin1Char('/') + source, target);
            }
        }
    }
    // The pictures are the slow part: draw the pages of a book in parallel.
    struct Picture {
        QString path;
        const CataloguePage* page;
        bool mini;
    };
    QList<Picture> pictures;
    for (const CataloguePage& page : book.pages) {
        pictures.append({bookDir + QLatin1Char('/') + BookFiles::pageImageName(page.number), &page, false});
        pictures.append({bookDir + QLatin1Char('/') + BookFiles::miniImageName(page.number), &page, true});
    }
    // blockingMapped returns only after every job has run, with one result per job.
    const QList<bool> drawn = QtConcurrent::blockingMapped(pictures, [&book](const Picture& p) {
        return writeFile(p.path, p.mini ? PagePainter::miniJpeg(book, *p.page)
                                        : PagePainter::pageJpeg(book, *p.page));
    });
    ok = ok && !drawn.contains(false);
    if (!ok) {
        *error = QStringLiteral("cannot write the files of ") + book.code;
        return false;
    }

    if (book.preparedArchive) {
        QList<ZipEntry> entries;
        // QDir::Hidden is needed because the page files start with a dot, e.g. ".0001_B.jpg";
        // sorting by name gives a stable archive order. The archive is built after all files, so
        // it holds the complete folder.
        for (const QString& name : QDir(bookDir).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            entries.append({name, bookDir + QLatin1Char('/') + name, isCompressed(name)});
        if (!ZipWriter::write(dir + QStringLiteral("/archives/") + book.code + QStringLiteral(".zip"),
                              entries, error))
            return false;
    }
    // Only free books get an EPUB, written under epub/ with a work folder per book.
    if (book.price == 0 &&
        !EpubBuilder::write(book, dir + QStringLiteral("/epub/") + book.code + QStringLiteral("_th.epub"),
                            dir + QStringLiteral("/epub/work-") + book.code, error))
        return false;
    return true;
}

bool CatalogueGenerator::writeBench(const QString& dir, QString* error) {
    CatalogueEntry bench;
    bench.code = QString::fromLatin1(Catalogue::kBenchCode);
    bench.title = QStringLiteral("Benchmark Book");
    QByteArray sections;
    // Adds section lines until there are at least 1000 bytes; line i places an area from 100·i to
    // 100·i+80 vertically, e.g. i = 1 gives "1:bench1.wav:SOUND:100,100#300,100#300,180#100,180".
    for (int i = 1; sections.size() < 1000; ++i)
        sections += QStringLiteral("%1:bench%1.wav:SOUND:100,%2#300,%2#300,%3#100,%3\n")
                        .arg(i)
                        .arg(100 * i)
                        .arg(100 * i + 80)
                        .toUtf8();
    // Every bench page carries this one area, so the manifest names a section file for every page.
    CataloguePage withSections{
        1,
        {CatalogueMediaArea{1, QStringLiteral("bench1.wav"), QStringLiteral("SOUND"), 100, 100, 300, 180}}};
    for (int n = 1; n <= Catalogue::kBenchPages; ++n)
        bench.pages.push_back(CataloguePage{n, withSections.areas});
    // Page 1's data is padded with filler lines to at least 20 KiB and used as the single data
    // blob.
    QByteArray data = BookFiles::pageData(bench, bench.pages.front());
    while (data.size() < 20 * 1024)
        data += "# layout data of a dense page .................................................\n";
    const QString benchDir = dir + QStringLiteral("/bench");
    // The bench book gets no product id and no catalogue.json entry, and one file of each kind
    // instead of per-page files.
    const bool ok = QDir().mkpath(benchDir) &&
                    writeFile(benchDir + QStringLiteral("/pages.xml"), BookFiles::manifestXml(bench)) &&
                    writeFile(benchDir + QStringLiteral("/page.jpg"), PagePainter::benchJpeg()) &&
                    writeFile(benchDir + QStringLiteral("/page.fdata"), data) &&
                    writeFile(benchDir + QStringLiteral("/page.fsections"), sections);
    if (!ok)
        *error = QStringLiteral("cannot write the benchmark book");
    return ok;
}

std::vector<CatalogueEntry> CatalogueGenerator::readerEntries() {
    struct Spec {
        int productId;
        const char* code;
        const char* title;
        int pages;
        int price;
    };
    // Page counts are 1, 2, 3, 300 and 1000, and every book takes category 101; the pages carry no
    // media apart from the one area added below.
    const Spec specs[] = {
        {2001, "RB0001", "One Page Story", 1, 29},
        {2002, "RB0002", "Two Page Story", 2, 39},
        {2003, "RB0003", "Three Page Story", 3, 49},
        {2004, "RB0300", "A Long Read (300 pages)", 300, 199},
        {2005, "RB1000", "The Thousand Pages", 1000, 399},
    };
    std::vector<CatalogueEntry> books;
    for (const Spec& s : specs) {
        CatalogueEntry b;
        b.productId = s.productId;
        b.code = QString::fromLatin1(s.code);
        b.title = QString::fromUtf8(s.title);
        b.author = QStringLiteral("Lumaret Reader Lab");
        b.description = QStringLiteral("A book of %1 page(s) for reading and page-turning.").arg(s.pages);
        b.category = CatalogueCategory{101, QStringLiteral("นวนิยาย")};
        b.price = s.price;
        b.yearBe = 2567;
        // The long books are made on demand only: a 1,000-page archive is not worth preparing.
        b.preparedArchive = s.pages <= 3;
        for (int n = 1; n <= s.pages; ++n)
            b.pages.push_back(CataloguePage{n, {}});
        books.push_back(std::move(b));
    }
    // The three-page book has a sound area on its second page.
    books[2].pages[1].areas.push_back(
        {1, QStringLiteral("bell.wav"), QStringLiteral("SOUND"), 100, 1000, 400, 1150, false});
    return books;
}

bool CatalogueGenerator::writeLongBook(const QString& dir, const CatalogueEntry& book, QString* error) {
    const QString bookDir = dir + QStringLiteral("/books/") + book.code;
    if (!QDir().mkpath(bookDir)) {
        *error = QStringLiteral("cannot create ") + bookDir;
        return false;
    }
    bool ok = writeFile(bookDir + QStringLiteral("/pages.xml"), BookFiles::manifestXml(book)) &&
              writeFile(bookDir + QStringLiteral("/tconfig.fcover"), PagePainter::coverJpeg(book));
    for (const CataloguePage& page : book.pages)
        ok = ok && writeFile(bookDir + QLatin1Char('/') + BookFiles::dataName(page.number),
                             BookFiles::pageData(book, page));
    // One drawn background, then per page only its number and footer: a few milliseconds a page.
    QImage background(600, 848, QImage::Format_RGB32);
    {
        // Painted once on the calling thread before the parallel map, so the workers only read it.
        QPainter p(&background);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(background.rect(), QColor(253, 250, 242));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 110, 70));
        for (int line = 0; line < 16; ++line)
            p.drawRoundedRect(QRectF(48, 250 + line * 30, 420 + (line * 37) % 80, 9), 4, 4);
    }
    const QList<bool> drawn = QtConcurrent::blockingMapped(
        QList<CataloguePage>(book.pages.begin(), book.pages.end()), [&](const CataloguePage& page) {
            // Each job draws on its own copy, so the shared background is never painted
            // concurrently.
            QImage image = background.copy();
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QFont number(QStringLiteral("DejaVu Sans"));
            number.setPixelSize(150);
            number.setBold(true);
            p.setFont(number);
            // The number's hue is fixed per book: 2004 × 47 = 94188, and 94188 % 360 = 228.
            p.setPen(QColor::fromHsl((book.productId * 47) % 360, 140, 70));
            p.drawText(QRectF(0, 20, 600, 200), Qt::AlignCenter, QString::number(page.number));
            QFont footer(QStringLiteral("DejaVu Sans"));
            footer.setPixelSize(20);
            p.setFont(footer);
            p.setPen(QColor(60, 60, 70));
            p.drawText(
                QRectF(20, 790, 560, 40), Qt::AlignCenter,
                QStringLiteral("%1 — page %2 / %3").arg(book.title).arg(page.number).arg(book.pages.size()));
            p.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // Quality 70. This path writes only full page images: no miniatures, section files,
            // archive or EPUB.
            image.save(&buffer, "JPEG", 70);
            return writeFile(bookDir + QLatin1Char('/') + BookFiles::pageImageName(page.number), bytes);
        });
    ok = ok && !drawn.contains(false);
    if (!ok)
        *error = QStringLiteral("cannot write the files of ") + book.code;
    return ok;
}

bool CatalogueGenerator::generate(const QString& dir, QString* error) {
    // writeBench runs first and creates the catalogue folder itself through mkpath.
    if (!writeBench(dir, error))
        return false;
    for (const char* sub : {"books", "archives", "epub", "media"}) {
        if (!QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub))) {
            *error = QStringLiteral("cannot create ") + dir;
            return false;
        }
    }
    bool withVideo = false;
    const QString mediaDir = dir + QStringLiteral("/media");
    if (!writeMedia(mediaDir, &withVideo, error))
        return false;

    QJsonArray books;
    // The withVideo result of writeMedia decides whether the entries include video areas, so the
    // media must be written before any book.
    for (const CatalogueEntry& book : sampleCatalogueEntries(withVideo)) {
        if (!writeBook(dir, book, mediaDir, error))
            return false;
        // Each book becomes its record plus the page count and flags that Catalogue::load reads
        // beside it.
        books.append(QJsonObject{{"record", bookRecord(book)},
                                 {"pages", static_cast<int>(book.pages.size())},
                                 {"salesRank", book.salesRank},
                                 {"digital", book.digital},
                                 {"preparedArchive", book.preparedArchive}});
    }
    // The reader's books of 1, 2, 3, 300 and 1,000 pages.
    for (const CatalogueEntry& book : readerEntries()) {
        // Books of up to three pages take the full writer, with miniatures and prepared archives;
        // longer books take the cheap path.
        const bool written =
            book.pages.size() <= 3 ? writeBook(dir, book, mediaDir, error) : writeLongBook(dir, book, error);
        if (!written)
            return false;
        books.append(QJsonObject{{"record", bookRecord(book)},
                                 {"pages", static_cast<int>(book.pages.size())},
                                 {"salesRank", book.salesRank},
                                 {"digital", book.digital},
                                 {"preparedArchive", book.preparedArchive}});
    }
    QJsonArray categories;
    for (const CatalogueCategory& c : sampleCategories())
        categories.append(category(c));
    if (!writeFile(dir + QStringLiteral("/placeholder_140x190.png"), PagePainter::placeholderPng(140, 190))) {
        *error = QStringLiteral("cannot write the placeholder image");
        return false;
    }
    // Written last: its presence marks the catalogue complete.
    QSaveFile index(dir + QStringLiteral("/catalogue.json"));
    if (!index.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write catalogue.json");
        return false;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so catalogue.json never
    // appears half written. withVideo is stored too, though Catalogue::load reads only generator,
    // books and categories.
    index.write(QJsonDocument(QJsonObject{{"generator", Catalogue::kGeneratorVersion},
                                          {"withVideo", withVideo},
                                          {"books", books},
                                          {"categories", categories}})
                    .toJson());
    if (!index.commit()) {
        *error = QStringLiteral("cannot write catalogue.json");
        return false;
    }
    return true;
}

} // namespace lumaret::sample
