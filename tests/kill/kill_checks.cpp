/*
 * Implements the after-kill checks by reading the disk directly, without going through the
 * product's own readers. partialFiles compares every file under a folder against an expected map
 * keyed by relative path. leftovers lists remnants in the cache and free-EPUB folders.
 * databaseProblems opens an SQLite file read-only and checks its integrity, its user_version and
 * that acknowledged values are present. archiveEntries reads a ZIP held in memory into the same
 * name-to-bytes map, which the driver uses as the expected files of an unpack. Each check returns
 * readable problem lines, and an empty list means nothing was found.
 */
#include "tests/kill/kill_checks.h"

#include "modules/shelf/data/services/book_cache_location.h"
#include "modules/video_player/data/services/free_epub_files.h"
#include "platform/zip/zip_extractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>
#include <zip.h>

namespace lumaret::killtest {

// Only files that exist on disk are judged; a path in `expected` with no file on disk is not
// reported.
QStringList KillChecks::partialFiles(const QString& folder, const QHash<QString, QByteArray>& expected) {
    QStringList bad;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Applies only when the walk is over the free-EPUB folder. Names that FreeEpubFiles maps
        // to a scratch target are skipped here, because leftovers() reports them.
        if (QDir(folder) == QDir(FreeEpubFiles::folder()) &&
            !FreeEpubFiles::scratchTargetOf(it.fileName()).isEmpty())
            continue;
        // The relative path is the key into `expected`, for example "pages.xml" or ".0001_B.jpg".
        const QString relative = root.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            bad.append(relative + QStringLiteral(" (unreadable)"));
            continue;
        }
        const QByteArray bytes = file.readAll();
        const auto want = expected.constFind(relative);
        if (want == expected.constEnd())
            bad.append(relative + QStringLiteral(" (not a file of the book)"));
        else if (bytes != *want)
            bad.append(
                relative +
                QStringLiteral(" (%1 of %2 bytes, or other bytes)").arg(bytes.size()).arg(want->size()));
    }
    return bad;
}

// Only the top level of the cache is examined, except the scratch folder, whose whole contents are
// listed (but not the folder itself). A plain file at the top level counts, as does a directory
// that ZipExtractor names as an owner's staging folder; other directories, the book folders, pass.
QStringList KillChecks::leftovers(const QString& cacheFolder, const QString& epubFolder) {
    QStringList found;
    const QDir cache(cacheFolder);
    for (const QFileInfo& entry :
         cache.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (name == BookCacheLocation::scratchFolderName()) {
            QDirIterator it(entry.absoluteFilePath(),
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
        } else if (!entry.isDir() || !ZipExtractor::stagingFolderOwner(name).isEmpty()) {
            found.append(entry.absoluteFilePath());
        }
    }
    const QDir epubs(epubFolder);
    for (const QString& name : epubs.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!FreeEpubFiles::scratchTargetOf(name).isEmpty())
            found.append(epubs.filePath(name));
    }
    return found;
}

QStringList KillChecks::databaseProblems(const QString& file, int version, const QString& table,
                                         const QString& column, const QStringList& present) {
    QStringList problems;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing file is reported as not opening rather than being created.
    // The handle is closed even on failure, because the open can still allocate one.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        problems.append(file + QStringLiteral(": does not open"));
        sqlite3_close(db);
        return problems;
    }
    // Returns the first column of the first row as text, or an empty string when the statement
    // does not prepare or yields no row.
    const auto firstText = [db](const QByteArray& sql) {
        sqlite3_stmt* statement = nullptr;
        QString text;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return text;
    };
    // Only the first row of the integrity report is kept in the problem line.
    if (const QString integrity = firstText("PRAGMA integrity_check"); integrity != QLatin1String("ok"))
        problems.append(file + QStringLiteral(": integrity check says ") + integrity);
    // Compared as text: version 6 must read back as "6", and an empty result also fails.
    if (const QString found = firstText("PRAGMA user_version"); found != QString::number(version))
        problems.append(file + QStringLiteral(": schema version ") + found);
    QSet<QString> stored;
    sqlite3_stmt* statement = nullptr;
    // The values go into a set, so their order and any duplicates do not matter.
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2").arg(column, table).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            stored.insert(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    } else {
        // When the table cannot be read, the set stays empty and every value in `present` is also
        // reported missing.
        problems.append(file + QStringLiteral(": table %1 unreadable").arg(table));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Only presence is checked; rows written after the last acknowledgement are allowed.
    for (const QString& value : present) {
        if (!stored.contains(value))
            problems.append(file + QStringLiteral(": acknowledged row %1 missing").arg(value));
    }
    return problems;
}

// An unreadable archive gives an empty map, which the driver treats as the service handing out no
// files.
QHash<QString, QByteArray> KillChecks::archiveEntries(const QByteArray& archive) {
    QHash<QString, QByteArray> entries;
    zip_error_t error;
    zip_error_init(&error);
    // With freep set to 0 the source does not own the buffer, so `archive` must outlive the zip
    // handle, which it does within this call. If the open fails the source is freed here;
    // otherwise the zip handle owns it.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), archive.size(), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        // Entries whose names end in '/' are directories and are skipped.
        if (zip_stat_index(zip, i, 0, &stat) != 0 || QByteArray(stat.name).endsWith('/'))
            continue;
        zip_file_t* file = zip_fopen_index(zip, i, 0);
        if (!file)
            continue;
        // Only a full read of stat.size bytes is stored; short reads are dropped without a problem
        // line.
        QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        if (zip_fread(file, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size))
            entries.insert(ZipExtractor::safeRelativePath(QString::fromUtf8(stat.name)).value_or(QString()),
                           bytes);
        zip_fclose(file);
    }
    // Closing the archive also releases the buffer source.
    zip_close(zip);
    zip_error_fini(&error);
    return entries;
}

} // namespace lumaret::killtest
