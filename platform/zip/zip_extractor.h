#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace lumaret {

// An archive that cannot be unpacked safely or completely: unreadable, truncated, corrupt,
// encrypted, too large for its limits, or a disk that refuses the files.
class ZipException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZipExtractOptions {
    // Upper bound for the bytes written: the declared sizes are checked against it before anything
    // is written, and the bytes really produced are counted against it while unpacking. 0 means
    // no fixed bound (the declared total is then the bound).
    qint64 maxTotalBytes = 0;
    // Largest accepted uncompressed:compressed ratio, for the whole archive and for every entry
    // of at least ratioFloorBytes (small files compress well without being a threat).
    double maxRatio = 100.0;
    qint64 ratioFloorBytes = 1 << 20;
    // Refuses an archive whose uncompressed total exceeds the free space of the destination's disk.
    bool checkFreeSpace = true;
};

struct ZipExtractSummary {
    int filesWritten = 0;
    qint64 bytesWritten = 0;
    // Entries left out on purpose: names that would leave the destination, links and other
    // special files. Nothing of theirs is written.
    QStringList skippedEntries;
};

// Unpacks ZIP archives without trusting them. Archives whose entries share bytes, or whose local
// headers tell another story than the directory, are refused (they defeat every check on declared
// sizes). Entries are read in large blocks, inflated and checksummed whole (streamed when large)
// on two threads, into a staging folder beside the destination; only a complete unpack is moved
// into place, so a failure leaves the destination as it was and no staging folder behind.
class ZipExtractor {
public:
    // Blocking: run it in a worker. Creates the destination when missing; files already there
    // are overwritten by entries of the same name, others are kept. Throws ZipException.
    static ZipExtractSummary extract(const QString& archivePath, const QString& destinationPath,
                                     const ZipExtractOptions& options = {});

    // The entry name as a clean relative path ("a/b.jpg"), or nullopt when it is absolute,
    // carries a drive letter, a backslash, a NUL or a parent-folder step, or names nothing.
    static std::optional<QString> safeRelativePath(const QString& entryName);

    // The destination name whose unpack a staging folder of this name belongs to ("EB1001" for
    // ".EB1001.unpack-a1B2c3"), or an empty string when the name is not a staging folder's.
    static QString stagingFolderOwner(const QString& folderName);
};

} // namespace lumaret
