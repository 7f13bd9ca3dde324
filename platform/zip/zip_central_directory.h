#pragma once

#include <QByteArray>

class QFileDevice;

#include <vector>

namespace lumaret {

// Where each entry of a ZIP archive lies in the archive's bytes, read from the central directory
// and the local headers it points at. libzip answers names and sizes but not offsets, and offsets
// are what tell an honest archive from one whose entries share their data (a later entry's local
// header quoted inside an earlier stored block): such an archive unpacks to many times what its
// declared sizes and ratios suggest. Every read is checked against the file's length; only the end
// records, the directory (at most 64 MiB) and each local header with its name are read.
class ZipCentralDirectory {
public:
    struct Record {
        QByteArray name;           // as stored, undecoded
        quint16 versionMadeBy = 0; // its high byte names the system whose attributes follow
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc32 = 0;
        quint32 externalAttributes = 0;
        quint64 compressedSize = 0;
        quint64 uncompressedSize = 0;
        quint64 localHeaderOffset = 0;
        // The entry's bytes in the archive: its local header up to the end of its compressed data,
        // which starts at dataOffset.
        quint64 begin = 0;
        quint64 dataOffset = 0;
        quint64 end = 0;

        bool isEncrypted() const { return (flags & 0x0001) != 0; }
        bool isUtf8() const { return (flags & 0x0800) != 0; }
    };

    // The records in directory order, read from the open file (seeking as it goes). Throws
    // ZipException for a missing, truncated, oversized or inconsistent directory, a multi-disk
    // archive, or a local header that is not where the directory says or tells another story
    // (another name, method or encryption, or other sizes and checksum when it carries them).
    static std::vector<Record> read(QFileDevice& archive);

    // Throws ZipException when two entries' byte ranges overlap.
    static void requireDisjoint(const std::vector<Record>& records);
};

} // namespace lumaret
