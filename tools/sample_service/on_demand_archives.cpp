/*
 * Maps a book code to a zip file in a cache directory. It builds the zip from the files in the
 * book's directory the first time, and returns the existing file on later calls.
 */
#include "on_demand_archives.h"

#include "zip_writer.h"

#include <QDir>
#include <QFileInfo>

namespace lumaret::sample {

QString OnDemandArchives::archiveFor(const QString& code, QString* error) {
    const CatalogueBook* book = _catalogue.byCode(code);
    if (!book) {
        *error = QStringLiteral("unknown book");
        return {};
    }
    // The lock covers both the existence check and the build, so two requests cannot both write
    // the same zip.
    std::lock_guard lock(_mutex);
    const QString path = _dir + QLatin1Char('/') + book->code + QStringLiteral(".zip");
    if (QFileInfo::exists(path))
        return path;
    if (!QDir().mkpath(_dir)) {
        *error = QStringLiteral("cannot create ") + _dir;
        return {};
    }
    const QString bookDir = _catalogue.bookDir(book->code);
    QList<ZipEntry> entries;
    // Entries are in name order and include hidden files; the compressed flag is set for .jpg,
    // .fcover and any name containing .mp4.
    for (const QString& name : QDir(bookDir).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const bool compressed = name.endsWith(QLatin1String(".jpg")) ||
                                name.endsWith(QLatin1String(".fcover")) ||
                                name.contains(QLatin1String(".mp4"));
        entries.append({name, bookDir + QLatin1Char('/') + name, compressed});
    }
    if (!ZipWriter::write(path, entries, error))
        return {};
    return path;
}

} // namespace lumaret::sample
