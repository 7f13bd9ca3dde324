/*
 * Unpacks a ZIP archive into a destination folder, checking the archive at each step. The records
 * come from ZipCentralDirectory, which must show that no two entries share bytes. Each record's
 * name is then decoded, made relative and classified, and the declared sizes and ratios are
 * checked against the options. Folders are created inside a staging folder beside the destination.
 * Two EntryWriter threads then write the files, sharing one atomic budget of written bytes.
 * Finally the staging folder is renamed to the destination, or merged into it when the destination
 * already exists.
 */
#include "platform/zip/zip_extractor.h"

#include "platform/zip/zip_central_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <libdeflate.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumaret {

namespace {

// Entries up to this size are read, inflated and checked whole, in one read and one write each;
// larger ones stream through buffers of kStreamChunkBytes, so memory stays bounded by the two
// workers' buffers whatever the archive holds.
constexpr qint64 kWholeEntryBytes = 8 << 20;
constexpr qint64 kStreamChunkBytes = 1 << 20;
// The calling thread counts as one worker; writeFiles starts kWorkers - 1 helper threads beside
// it.
constexpr int kWorkers = 2;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
// Compared with the high byte of versionMadeBy; only then do the upper 16 bits of
// externalAttributes hold a Unix st_mode.
constexpr quint16 kUnixSystem = 3;

// Every error in this file leaves through here as a ZipException, which writeFiles carries from
// worker threads back to the caller.
[[noreturn]] void fail(const QString& message) {
    throw ZipException(message.toStdString());
}

enum class EntryKind { File, Folder, Special };

// `record` points into the records vector in extract, which must outlive every Entry; size and
// compressedSize are signed copies of the record's sizes, and relativePath is the result of
// safeRelativePath.
struct Entry {
    const ZipCentralDirectory::Record* record;
    QString name;
    QString relativePath;
    EntryKind kind;
    qint64 size;
    qint64 compressedSize;
};

// For a Unix-made entry, the file type comes from the mode bits. For example, attributes
// 0x41ED0000 give mode 0x41ED, and masking with S_IFMT leaves 0x4000, which is S_IFDIR. A type of
// 0 or a regular file falls through to the trailing-slash test, as does every entry made on any
// other system.
EntryKind kindOf(const ZipCentralDirectory::Record& record, const QString& name) {
    if ((record.versionMadeBy >> 8) == kUnixSystem) {
        const auto type = static_cast<mode_t>(record.externalAttributes >> 16) & S_IFMT;
        if (type == S_IFDIR)
            return EntryKind::Folder;
        if (type != 0 && type != S_IFREG)
            return EntryKind::Special; // links, devices, pipes: never materialised
    }
    return name.endsWith(QLatin1Char('/')) ? EntryKind::Folder : EntryKind::File;
}

// Names are UTF-8 when flagged so or when they read as UTF-8; otherwise they are in the code
// page of the DOS tools that made the format.
QString decodeName(const ZipCentralDirectory::Record& record) {
    // The decoder is stateless, so hasError after one call tells whether any byte of the whole
    // name failed as UTF-8. A name flagged UTF-8 is returned even when decoding reported errors.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(record.name);
    if (record.isUtf8() || !utf8.hasError())
        return text;
    static const QString cp437 = QString::fromUtf8(
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
        "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
    // Bytes below 0x80 map to themselves. Higher bytes index the table at byte - 0x80, so the
    // table must hold exactly 128 characters: 0x80 takes its first and 0xFF its last.
    text.clear();
    for (const char c : record.name) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x80 ? QChar(byte) : cp437.at(byte - 0x80);
    }
    return text;
}

// The check is off when maxRatio is 0 or less, or when the size is below the floor. A compressed
// size of 0 counts as 1. Example: 10,000,000 bytes from 10,000 with maxRatio 100 gives 10,000,000
// > 1,000,000, so the ratio is too high.
bool ratioTooHigh(qint64 size, qint64 compressed, const ZipExtractOptions& options) {
    if (options.maxRatio <= 0 || size < options.ratioFloorBytes)
        return false;
    return static_cast<double>(size) >
           options.maxRatio * static_cast<double>(std::max<qint64>(compressed, 1));
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One unpacking thread: its own handle on the archive and its own buffers.
class EntryWriter {
public:
    // Each writer opens its own unbuffered handle, so threads seek and read independently. A
    // failure here throws inside writeFiles' worker and stops the whole extraction.
    EntryWriter(const QString& archivePath, std::atomic<qint64>& budget)
        : _archive(archivePath), _budget(budget), _inflater(libdeflate_alloc_decompressor()) {
        if (!_archive.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            fail(QStringLiteral("cannot read archive %1: %2").arg(archivePath, _archive.errorString()));
        if (!_inflater)
            fail(QStringLiteral("out of memory"));
    }

    // Entries with both sizes up to 8 MiB take the whole-entry path; larger ones stream by method.
    // Every path fails unless exactly entry.size bytes were produced, so subtracting entry.size
    // from the budget counts real bytes. fetch_sub returns the earlier value: with a budget of 100
    // and files of 60 then 50, the second leaves 40 - 50 = -10 and fails, after its bytes are
    // already on disk.
    qint64 write(const Entry& entry, const QString& target) {
        const ZipCentralDirectory::Record& r = *entry.record;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
        if (!_archive.seek(static_cast<qint64>(r.dataOffset)))
            fail(QStringLiteral("cannot read entry %1").arg(entry.name));
        const quint32 crc = entry.size <= kWholeEntryBytes && entry.compressedSize <= kWholeEntryBytes
                                ? writeWhole(entry, out, target)
                                : (r.method == kStored ? streamStored(entry, out, target)
                                                       : streamDeflated(entry, out, target));
        if (crc != r.crc32)
            fail(QStringLiteral("entry %1 is corrupt: its checksum does not match").arg(entry.name));
        out.close();
        // The header's sizes are only claims: the bytes actually produced are what count.
        if (_budget.fetch_sub(entry.size) - entry.size < 0)
            fail(QStringLiteral("entry %1 passes the archive's limit of written bytes").arg(entry.name));
        return entry.size;
    }

private:
    // read may return fewer bytes than asked, so this loops; a return of 0 or -1 means the archive
    // ended or failed and is fatal.
    void readExactly(char* into, qint64 n, const Entry& entry) {
        qint64 got = 0;
        while (got < n) {
            const qint64 r = _archive.read(into + got, n - got);
            if (r <= 0)
                fail(QStringLiteral("cannot read entry %1: the archive is cut short").arg(entry.name));
            got += r;
        }
    }
    static void put(QFile& out, const char* data, qint64 n, const QString& target) {
        // A write the disk cuts short reports no error of its own; writing the rest again brings
        // the reason ("No space left on device").
        for (qint64 done = 0; done < n;) {
            const qint64 written = out.write(data + done, n - done);
            if (written <= 0) {
                const QString reason = out.error() == QFileDevice::NoError
                                           ? QStringLiteral("the disk took only part of it")
                                           : out.errorString();
                fail(QStringLiteral("cannot write %1: %2").arg(target, reason));
            }
            done += written;
        }
    }

    // The _in and _out buffers are reused across entries. For a stored entry the input bytes are
    // written directly. For deflate, the output buffer is exactly entry.size, so
    // LIBDEFLATE_INSUFFICIENT_SPACE means the data would expand past its declared size. The
    // checksum covers the bytes written.
    quint32 writeWhole(const Entry& entry, QFile& out, const QString& target) {
        _in.resize(static_cast<size_t>(entry.compressedSize));
        readExactly(_in.data(), entry.compressedSize, entry);
        const char* bytes = _in.data();
        if (entry.record->method == kStored) {
            if (entry.compressedSize != entry.size)
                fail(QStringLiteral("entry %1 is stored with two different sizes").arg(entry.name));
        } else {
            _out.resize(static_cast<size_t>(entry.size));
            size_t produced = 0;
            const libdeflate_result result = libdeflate_deflate_decompress(
                _inflater.get(), _in.data(), _in.size(), _out.data(), _out.size(), &produced);
            if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
                fail(QStringLiteral("entry %1 expands beyond its declared size").arg(entry.name));
            if (result != LIBDEFLATE_SUCCESS)
                fail(QStringLiteral("entry %1 is corrupt: its data does not inflate").arg(entry.name));
            if (static_cast<qint64>(produced) != entry.size)
                fail(QStringLiteral("entry %1 is shorter than declared").arg(entry.name));
            bytes = _out.data();
        }
        put(out, bytes, entry.size, target);
        return static_cast<quint32>(libdeflate_crc32(0, bytes, static_cast<size_t>(entry.size)));
    }

    // Stored data must have equal sizes. The checksum starts at 0 and is extended chunk by chunk
    // over the same bytes that are written.
    quint32 streamStored(const Entry& entry, QFile& out, const QString& target) {
        if (entry.compressedSize != entry.size)
            fail(QStringLiteral("entry %1 is stored with two different sizes").arg(entry.name));
        _in.resize(kStreamChunkBytes);
        quint32 crc = 0;
        for (qint64 left = entry.size; left > 0;) {
            const qint64 n = std::min<qint64>(left, kStreamChunkBytes);
            readExactly(_in.data(), n, entry);
            crc = static_cast<quint32>(libdeflate_crc32(crc, _in.data(), static_cast<size_t>(n)));
            put(out, _in.data(), n, target);
            left -= n;
        }
        return crc;
    }

    // Negative window bits select raw deflate with no zlib header, as ZIP stores it. The
    // unique_ptr calls inflateEnd on every exit, including a throw.
    quint32 streamDeflated(const Entry& entry, QFile& out, const QString& target) {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            fail(QStringLiteral("out of memory"));
        const std::unique_ptr<z_stream, int (*)(z_stream*)> closer(&stream, inflateEnd);
        _in.resize(kStreamChunkBytes);
        _out.resize(kStreamChunkBytes);
        quint32 crc = 0;
        qint64 produced = 0;
        qint64 unread = entry.compressedSize;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            // Input is refilled only once inflate has consumed it all. If the compressed bytes run
            // out before Z_STREAM_END, the entry is corrupt.
            if (stream.avail_in == 0) {
                if (unread == 0)
                    fail(QStringLiteral("entry %1 is corrupt: its data ends early").arg(entry.name));
                const qint64 n = std::min<qint64>(unread, kStreamChunkBytes);
                readExactly(_in.data(), n, entry);
                unread -= n;
                stream.next_in = reinterpret_cast<Bytef*>(_in.data());
                stream.avail_in = static_cast<uInt>(n);
            }
            stream.next_out = reinterpret_cast<Bytef*>(_out.data());
            stream.avail_out = static_cast<uInt>(_out.size());
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                fail(QStringLiteral("entry %1 is corrupt: its data does not inflate").arg(entry.name));
            const qint64 n = static_cast<qint64>(_out.size()) - stream.avail_out;
            produced += n;
            // The check comes before put, so no byte past the declared size reaches the disk.
            if (produced > entry.size)
                fail(QStringLiteral("entry %1 expands beyond its declared size").arg(entry.name));
            crc = static_cast<quint32>(libdeflate_crc32(crc, _out.data(), static_cast<size_t>(n)));
            put(out, _out.data(), n, target);
        }
        if (produced != entry.size)
            fail(QStringLiteral("entry %1 is shorter than declared").arg(entry.name));
        return crc;
    }

    QFile _archive;
    std::atomic<qint64>& _budget;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> _inflater;
    std::vector<char> _in;
    std::vector<char> _out;
};

// A symbolic link is removed itself, never followed, even when it points at a folder.
bool removeAny(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

// Moves everything below `from` into `to`, replacing same-named files.
void mergeInto(const QString& from, const QString& to) {
    // Hidden and system entries are included, so dot-files in the staging folder are moved too.
    const QFileInfoList children =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        const QString target = to + QLatin1Char('/') + child.fileName();
        const QFileInfo existing(target);
        // Merging descends only into a real folder at the target; a link to a folder is replaced,
        // so the merge never writes through a link.
        if (child.isDir() && existing.isDir() && !existing.isSymLink()) {
            mergeInto(child.filePath(), target);
            continue;
        }
        // isSymLink catches a dangling link, for which exists() answers false.
        if ((existing.exists() || existing.isSymLink()) && !removeAny(target))
            fail(QStringLiteral("cannot replace %1").arg(target));
        // The staging folder sits beside the destination, so this rename stays on one disk.
        if (!QDir().rename(child.filePath(), target))
            fail(QStringLiteral("cannot move %1 into place").arg(target));
    }
}

// Writes the files on a few threads, each taking the next entry; the first error stops them all
// and is thrown here.
void writeFiles(const QString& archivePath, const QString& root, const std::vector<const Entry*>& files,
                qint64 budget, ZipExtractSummary& summary) {
    // `remaining` is the shared byte budget. `next` is the shared index: each i = next++ hands
    // every file to exactly one worker.
    std::atomic<qint64> remaining(budget);
    std::atomic<size_t> next(0);
    std::atomic<bool> stop(false);
    std::atomic<qint64> written(0);
    std::mutex errorLock;
    std::exception_ptr error;
    const auto work = [&] {
        try {
            EntryWriter writer(archivePath, remaining);
            for (size_t i = next++; i < files.size() && !stop; i = next++)
                written += writer.write(*files[i], root + QLatin1Char('/') + files[i]->relativePath);
        } catch (...) {
            const std::scoped_lock lock(errorLock);
            if (!error)
                error = std::current_exception();
            stop = true;
        }
    };
    // With one file or none there is no helper thread, and the calling thread does all the work.
    const int helpers = files.size() > 1 ? kWorkers - 1 : 0;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    if (error)
        std::rethrow_exception(error);
    // The summary is updated only after every file was written without error.
    summary.filesWritten += static_cast<int>(files.size());
    summary.bytesWritten += written;
}

} // namespace

// Rejects empty names, backslashes, NUL characters, absolute paths, drive letters and any ".."
// segment, and drops empty and "." segments. For example, "a//./b/" gives "a/b", "a/../b" gives
// nothing, and "./" gives nothing because no segment is left.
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

// Recognises the staging folders extract creates and answers the destination name they belong to:
// ".book.unpack-a1B2c3" gives "book", and any other name gives an empty string.
QString ZipExtractor::stagingFolderOwner(const QString& folderName) {
    // QTemporaryDir fills the six placeholders with letters and digits.
    static const QRegularExpression staging(QStringLiteral("^\\.(.+)\\.unpack-[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = staging.match(folderName);
    return match.hasMatch() ? match.captured(1) : QString();
}

ZipExtractSummary ZipExtractor::extract(const QString& archivePath, const QString& destinationPath,
                                        const ZipExtractOptions& options) {
    std::vector<ZipCentralDirectory::Record> records;
    {
        QFile file(archivePath);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot open archive %1: %2").arg(archivePath, file.errorString()));
        // The file is closed when this block ends; the writer threads later open handles of their
        // own.
        records = ZipCentralDirectory::read(file);
    }
    // Runs before anything is written, so an archive with overlapping entries creates no staging
    // folder.
    ZipCentralDirectory::requireDisjoint(records);

    ZipExtractSummary summary;
    std::vector<Entry> entries;
    entries.reserve(records.size());
    qint64 total = 0;
    qint64 totalCompressed = 0;
    for (const ZipCentralDirectory::Record& record : records) {
        const QString name = decodeName(record);
        const std::optional<QString> relative = safeRelativePath(name);
        const EntryKind kind = kindOf(record, name);
        // Unsafe names and special entries are skipped and reported in the summary, not treated as
        // errors.
        if (!relative || kind == EntryKind::Special) {
            summary.skippedEntries.append(name);
            continue;
        }
        // Encryption is fatal for any kept entry, folders included.
        if (record.isEncrypted())
            fail(QStringLiteral("entry %1 is encrypted").arg(name));
        const auto size = static_cast<qint64>(record.uncompressedSize);
        const auto compressed = static_cast<qint64>(record.compressedSize);
        // A 64-bit size above the largest qint64 turns negative here and is refused.
        if (size < 0 || compressed < 0)
            fail(QStringLiteral("entry %1 has an impossible size").arg(name));
        // The method, the ratio and the totals apply only to files; folders add nothing to
        // `total`.
        if (kind == EntryKind::File) {
            if (record.method != kStored && record.method != kDeflated)
                fail(QStringLiteral("entry %1 uses compression method %2, which is not supported")
                         .arg(name)
                         .arg(record.method));
            if (ratioTooHigh(size, compressed, options))
                fail(QStringLiteral("entry %1 expands too far (%2 from %3 bytes)")
                         .arg(name)
                         .arg(size)
                         .arg(compressed));
            total += size;
            totalCompressed += compressed;
        }
        entries.push_back({&record, name, *relative, kind, size, compressed});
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
        // A free-space answer of zero or less skips the check, and so does checkFreeSpace being
        // off.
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

    // Folders first, each once; then the files, where a later entry of the same name wins, as it
    // would written one after another.
    QSet<QString> folders;
    QHash<QString, const Entry*> lastOfPath;
    std::vector<const Entry*> files;
    for (const Entry& entry : entries) {
        const QString target = root + QLatin1Char('/') + entry.relativePath;
        // cleanPath must still leave the path below the staging root, as a second guard after
        // safeRelativePath.
        if (!QDir::cleanPath(target).startsWith(root + QLatin1Char('/')))
            fail(QStringLiteral("entry %1 leaves the destination").arg(entry.name));
        if (entry.kind == EntryKind::Folder) {
            folders.insert(entry.relativePath);
            continue;
        }
        const qsizetype slash = entry.relativePath.lastIndexOf(QLatin1Char('/'));
        // Each file's parent folder is added, so folders a file needs exist even when the archive
        // has no entries for them.
        if (slash > 0)
            folders.insert(entry.relativePath.left(slash));
        // insert replaces the value for a repeated path, so the last entry with that path is the
        // one kept.
        lastOfPath.insert(entry.relativePath, &entry);
    }
    for (const Entry& entry : entries) {
        // The files keep directory order, each written once.
        if (entry.kind == EntryKind::File && lastOfPath.value(entry.relativePath) == &entry)
            files.push_back(&entry);
    }
    QStringList folderList(folders.begin(), folders.end());
    // Sorted order puts each parent before its children.
    folderList.sort();
    for (const QString& folder : folderList) {
        if (!rootDir.mkpath(folder))
            fail(QStringLiteral("cannot create folder %1").arg(folder));
    }
    // Counted over every byte written, whatever the headers said, so the limit holds even if a
    // header lies in a way the checks above cannot see.
    const qint64 budget = options.maxTotalBytes > 0 ? options.maxTotalBytes : total;
    // If maxTotalBytes is unset, the budget is the declared total, so the files may write no more
    // than they claimed.
    writeFiles(archivePath, root, files, budget, summary);

    // When the destination is missing, the whole staging folder becomes the destination. Its old
    // path then names nothing, so auto-removal is turned off.
    if (!destination.exists()) {
        if (!QDir().rename(root, destination.absoluteFilePath()))
            fail(QStringLiteral("cannot move the unpacked files to %1").arg(destinationPath));
        staging.setAutoRemove(false);
    } else if (!destination.isDir()) {
        fail(QStringLiteral("%1 is not a folder").arg(destinationPath));
    } else {
        // Otherwise the files are merged in, and QTemporaryDir removes whatever is left of the
        // staging folder when it goes out of scope.
        mergeInto(root, destination.absoluteFilePath());
    }
    return summary;
}

} // namespace lumaret
