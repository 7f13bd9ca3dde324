#include "platform/zip/zip_extractor.h"

#include "platform/zip/zip_central_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace lumaret {

namespace {

constexpr qint64 kChunkBytes = 256 * 1024;

[[noreturn]] void fail(const QString& message) {
    throw ZipException(message.toStdString());
}

QString libzipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString archiveError(zip_t* archive) {
    return QString::fromUtf8(zip_strerror(archive));
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

enum class EntryKind { File, Folder, Special };

struct Entry {
    zip_uint64_t index;
    QString name;
    QString relativePath;
    EntryKind kind;
    qint64 size;
    qint64 compressedSize;
};

EntryKind kindOf(zip_t* archive, zip_uint64_t index, const QString& name) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
        if (type == S_IFDIR)
            return EntryKind::Folder;
        if (type != 0 && type != S_IFREG)
            return EntryKind::Special; // links, devices, pipes: never materialised
    }
    return name.endsWith(QLatin1Char('/')) ? EntryKind::Folder : EntryKind::File;
}

bool ratioTooHigh(qint64 size, qint64 compressed, const ZipExtractOptions& options) {
    if (options.maxRatio <= 0 || size < options.ratioFloorBytes)
        return false;
    return static_cast<double>(size) >
           options.maxRatio * static_cast<double>(std::max<qint64>(compressed, 1));
}

void writeEntry(zip_t* archive, const Entry& entry, const QString& target, qint64& budget,
                ZipExtractSummary& summary) {
    std::unique_ptr<zip_file_t, EntryCloser> source(zip_fopen_index(archive, entry.index, 0));
    if (!source)
        fail(QStringLiteral("cannot open entry %1: %2").arg(entry.name, archiveError(archive)));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    std::vector<char> buffer(kChunkBytes);
    qint64 written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(source.get(), buffer.data(), buffer.size());
        if (n < 0)
            fail(QStringLiteral("cannot read entry %1: %2")
                     .arg(entry.name, QString::fromUtf8(zip_file_strerror(source.get()))));
        if (n == 0)
            break;
        written += n;
        // The header's sizes are only claims: the bytes actually produced are what count.
        if (written > entry.size)
            fail(QStringLiteral("entry %1 expands beyond its declared size").arg(entry.name));
        if (written > budget)
            fail(QStringLiteral("entry %1 passes the archive's limit of written bytes").arg(entry.name));
        if (out.write(buffer.data(), n) != n)
            fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    if (written != entry.size)
        fail(QStringLiteral("entry %1 is shorter than declared").arg(entry.name));
    if (!out.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    out.close();
    const int closed = zip_fclose(source.release());
    if (closed != 0)
        fail(QStringLiteral("entry %1 is corrupt: %2").arg(entry.name, libzipError(closed)));
    budget -= written;
    summary.bytesWritten += written;
    ++summary.filesWritten;
}

bool removeAny(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

// Moves everything below `from` into `to`, replacing same-named files.
void mergeInto(const QString& from, const QString& to) {
    const QFileInfoList children =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        const QString target = to + QLatin1Char('/') + child.fileName();
        const QFileInfo existing(target);
        if (child.isDir() && existing.isDir() && !existing.isSymLink()) {
            mergeInto(child.filePath(), target);
            continue;
        }
        if ((existing.exists() || existing.isSymLink()) && !removeAny(target))
            fail(QStringLiteral("cannot replace %1").arg(target));
        if (!QDir().rename(child.filePath(), target))
            fail(QStringLiteral("cannot move %1 into place").arg(target));
    }
}

// Reads where every entry lies and refuses entries that share bytes. libzip reads the same
// directory; the count, names and compressed sizes must agree with what it answers, so the ranges
// checked are the ones it will unpack.
void requireSeparateEntries(const QString& archivePath, zip_t* archive) {
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read archive %1: %2").arg(archivePath, file.errorString()));
    const std::vector<ZipCentralDirectory::Record> records = ZipCentralDirectory::read(file);
    if (zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(records.size()))
        fail(QStringLiteral("archive %1 has an ambiguous directory").arg(archivePath));
    for (size_t i = 0; i < records.size(); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_COMP_SIZE) || records[i].name != QByteArrayView(stat.name) ||
            records[i].compressedSize != stat.comp_size)
            fail(QStringLiteral("archive %1 has an ambiguous directory").arg(archivePath));
    }
    ZipCentralDirectory::requireDisjoint(records);
}

} // namespace

std::optional<QString> ZipExtractor::safeRelativePath(const QString& entryName) {
    if (entryName.isEmpty() || entryName.contains(QLatin1Char('\\')) || entryName.contains(QChar(0)))
        return std::nullopt;
    if (entryName.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (entryName.size() >= 2 && entryName.at(1) == QLatin1Char(':') && entryName.at(0).isLetter())
        return std::nullopt;
    QStringList kept;
    for (const QString& segment : entryName.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String(".."))
            return std::nullopt;
        kept.append(segment);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

QString ZipExtractor::stagingFolderOwner(const QString& folderName) {
    // QTemporaryDir fills the six placeholders with letters and digits.
    static const QRegularExpression staging(QStringLiteral("^\\.(.+)\\.unpack-[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = staging.match(folderName);
    return match.hasMatch() ? match.captured(1) : QString();
}

ZipExtractSummary ZipExtractor::extract(const QString& archivePath, const QString& destinationPath,
                                        const ZipExtractOptions& options) {
    int openError = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (!archive)
        fail(QStringLiteral("cannot open archive %1: %2").arg(archivePath, libzipError(openError)));
    requireSeparateEntries(archivePath, archive.get());

    ZipExtractSummary summary;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    qint64 total = 0;
    qint64 totalCompressed = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_GUESS, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME))
            fail(QStringLiteral("cannot read entry %1: %2").arg(i).arg(archiveError(archive.get())));
        const QString name = QString::fromUtf8(stat.name);
        const std::optional<QString> relative = safeRelativePath(name);
        const EntryKind kind = kindOf(archive.get(), index, name);
        if (!relative || kind == EntryKind::Special) {
            summary.skippedEntries.append(name);
            continue;
        }
        if (stat.valid & ZIP_STAT_ENCRYPTION_METHOD && stat.encryption_method != ZIP_EM_NONE)
            fail(QStringLiteral("entry %1 is encrypted").arg(name));
        const qint64 size = (stat.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(stat.size) : 0;
        const qint64 compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? static_cast<qint64>(stat.comp_size) : 0;
        if (size < 0 || compressed < 0)
            fail(QStringLiteral("entry %1 has an impossible size").arg(name));
        if (kind == EntryKind::File) {
            if (ratioTooHigh(size, compressed, options))
                fail(QStringLiteral("entry %1 expands too far (%2 from %3 bytes)")
                         .arg(name)
                         .arg(size)
                         .arg(compressed));
            total += size;
            totalCompressed += compressed;
        }
        entries.push_back({index, name, *relative, kind, size, compressed});
    }
    if (options.maxTotalBytes > 0 && total > options.maxTotalBytes)
        fail(QStringLiteral("archive expands to %1 bytes, more than the limit of %2")
                 .arg(total)
                 .arg(options.maxTotalBytes));
    if (ratioTooHigh(total, totalCompressed, options))
        fail(QStringLiteral("archive expands too far (%1 from %2 bytes)").arg(total).arg(totalCompressed));

    const QFileInfo destination(destinationPath);
    const QString parent = destination.absolutePath();
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("cannot create %1").arg(parent));
    if (options.checkFreeSpace) {
        const qint64 available = QStorageInfo(parent).bytesAvailable();
        if (available > 0 && total > available)
            fail(QStringLiteral("archive needs %1 bytes, %2 are free").arg(total).arg(available));
    }

    // Beside the destination, so that moving into place is a rename on the same disk.
    QTemporaryDir staging(parent + QLatin1String("/.") + destination.fileName() +
                          QLatin1String(".unpack-XXXXXX"));
    if (!staging.isValid())
        fail(QStringLiteral("cannot create a staging folder in %1").arg(parent));
    const QString root = QDir(staging.path()).absolutePath();
    QDir rootDir(root);

    // Counted over every byte written, whatever the headers said, so the limit holds even if a
    // header lies in a way the checks above cannot see.
    qint64 budget = options.maxTotalBytes > 0 ? options.maxTotalBytes : total;
    for (const Entry& entry : entries) {
        const QString target = root + QLatin1Char('/') + entry.relativePath;
        if (!QDir::cleanPath(target).startsWith(root + QLatin1Char('/')))
            fail(QStringLiteral("entry %1 leaves the destination").arg(entry.name));
        if (entry.kind == EntryKind::Folder) {
            if (!rootDir.mkpath(entry.relativePath))
                fail(QStringLiteral("cannot create folder %1").arg(entry.relativePath));
            continue;
        }
        const QString folder = QFileInfo(target).path();
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("cannot create folder for %1").arg(entry.relativePath));
        writeEntry(archive.get(), entry, target, budget, summary);
    }

    if (!destination.exists()) {
        if (!QDir().rename(root, destination.absoluteFilePath()))
            fail(QStringLiteral("cannot move the unpacked files to %1").arg(destinationPath));
        staging.setAutoRemove(false);
    } else if (!destination.isDir()) {
        fail(QStringLiteral("%1 is not a folder").arg(destinationPath));
    } else {
        mergeInto(root, destination.absoluteFilePath());
    }
    return summary;
}

} // namespace lumaret
