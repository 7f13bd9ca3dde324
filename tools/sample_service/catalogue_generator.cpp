#include "catalogue_generator.h"

#include "book_files.h"
#include "catalogue.h"
#include "epub_builder.h"
#include "media_factory.h"
#include "page_painter.h"
#include "zip_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

namespace lumaret::sample {

namespace {
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QJsonObject category(const CatalogueCategory& c) {
    return QJsonObject{{"f01", c.id}, {"f02", c.name}};
}

bool isCompressed(const QString& name) {
    return name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".fcover")) ||
           name.contains(QLatin1String(".mp4"));
}
} // namespace

QJsonObject CatalogueGenerator::bookRecord(const CatalogueEntry& b) {
    QJsonArray links{QJsonObject{{"q58t030", category(b.category)}}};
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
    if (probe.load(catalogueDir, &ignored))
        return true;

    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const QString building = catalogueDir + QStringLiteral(".building-") + suffix;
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
    if (QFileInfo::exists(catalogueDir)) {
        const QString old = catalogueDir + QStringLiteral(".old-") + suffix;
        QDir().rename(catalogueDir, old);
        QDir(old).removeRecursively();
    }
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
    const bool tones = writeFile(mediaDir + QStringLiteral("/bell.wav"), MediaFactory::toneWav(880, 700)) &&
                       writeFile(mediaDir + QStringLiteral("/chime.wav"), MediaFactory::toneWav(660, 900)) &&
                       writeFile(mediaDir + QStringLiteral("/intro_1.wav"), MediaFactory::toneWav(523, 1200));
    if (!tones) {
        *error = QStringLiteral("cannot write the sound files in ") + mediaDir;
        return false;
    }
    QString videoError;
    *withVideo = MediaFactory::writeVideo(mediaDir + QStringLiteral("/clip1.mp4"), &videoError);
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
    bool ok = writeFile(bookDir + QStringLiteral("/pages.xml"), BookFiles::manifestXml(book)) &&
              writeFile(bookDir + QStringLiteral("/tconfig.fcover"), PagePainter::coverJpeg(book));
    for (const CataloguePage& page : book.pages) {
        ok = ok && writeFile(bookDir + QLatin1Char('/') + BookFiles::dataName(page.number),
                             BookFiles::pageData(book, page));
        if (!page.areas.empty()) {
            ok = ok && writeFile(bookDir + QLatin1Char('/') + BookFiles::sectionsName(page.number),
                                 BookFiles::sectionsText(page));
            for (const CatalogueMediaArea& area : page.areas) {
                QString source = area.rawName;
                source.replace(QLatin1Char('|'), QLatin1Char('_'));
                const QString target = bookDir + QLatin1Char('/') + BookFiles::mediaFileName(area);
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
        for (const QString& name : QDir(bookDir).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            entries.append({name, bookDir + QLatin1Char('/') + name, isCompressed(name)});
        if (!ZipWriter::write(dir + QStringLiteral("/archives/") + book.code + QStringLiteral(".zip"),
                              entries, error))
            return false;
    }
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
    for (int i = 1; sections.size() < 1000; ++i)
        sections += QStringLiteral("%1:bench%1.wav:SOUND:100,%2#300,%2#300,%3#100,%3\n")
                        .arg(i)
                        .arg(100 * i)
                        .arg(100 * i + 80)
                        .toUtf8();
    CataloguePage withSections{
        1,
        {CatalogueMediaArea{1, QStringLiteral("bench1.wav"), QStringLiteral("SOUND"), 100, 100, 300, 180}}};
    for (int n = 1; n <= Catalogue::kBenchPages; ++n)
        bench.pages.push_back(CataloguePage{n, withSections.areas});
    QByteArray data = BookFiles::pageData(bench, bench.pages.front());
    while (data.size() < 20 * 1024)
        data += "# layout data of a dense page .................................................\n";
    const QString benchDir = dir + QStringLiteral("/bench");
    const bool ok = QDir().mkpath(benchDir) &&
                    writeFile(benchDir + QStringLiteral("/pages.xml"), BookFiles::manifestXml(bench)) &&
                    writeFile(benchDir + QStringLiteral("/page.jpg"), PagePainter::benchJpeg()) &&
                    writeFile(benchDir + QStringLiteral("/page.fdata"), data) &&
                    writeFile(benchDir + QStringLiteral("/page.fsections"), sections);
    if (!ok)
        *error = QStringLiteral("cannot write the benchmark book");
    return ok;
}

bool CatalogueGenerator::generate(const QString& dir, QString* error) {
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
    for (const CatalogueEntry& book : sampleCatalogueEntries(withVideo)) {
        if (!writeBook(dir, book, mediaDir, error))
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
