#include "platform/zip/zip_central_directory.h"

#include "platform/zip/zip_extractor.h"

#include <QFileDevice>
#include <QString>

#include <algorithm>

namespace lumaret {

namespace {

constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEnd64Signature = 0x06064b50;
constexpr quint32 kEnd64LocatorSignature = 0x07064b50;
constexpr qsizetype kLocalHeaderBytes = 30;
constexpr qsizetype kCentralHeaderBytes = 46;
constexpr qsizetype kEndBytes = 22;
constexpr qsizetype kEnd64Bytes = 56;
constexpr qsizetype kEnd64LocatorBytes = 20;
constexpr qsizetype kMaxCommentBytes = 0xFFFF;
constexpr quint16 kZip64ExtraId = 0x0001;
// Far above any book's directory (65,535 entries of long names take about 20 MiB), far below
// what reading it whole into memory could hurt.
constexpr qint64 kMaxDirectoryBytes = 64 << 20;

[[noreturn]] void fail(const char* message) {
    throw ZipException(std::string("archive directory: ") + message);
}

// Bounds-checked little-endian reads at absolute archive offsets, over a piece of the archive
// that starts at `base`.
class Bytes {
public:
    Bytes(QByteArray data, quint64 base) : _data(std::move(data)), _base(base) {}

    bool has(quint64 at, quint64 n) const {
        return at >= _base && at - _base <= quint64(_data.size()) &&
               n <= quint64(_data.size()) - (at - _base);
    }

    template <int N> quint64 le(quint64 at) const {
        if (!has(at, N))
            fail("truncated");
        quint64 v = 0;
        for (int i = N - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(_data[qsizetype(at - _base) + i]);
        return v;
    }
    quint16 u16(quint64 at) const { return quint16(le<2>(at)); }
    quint32 u32(quint64 at) const { return quint32(le<4>(at)); }
    quint64 u64(quint64 at) const { return le<8>(at); }
    QByteArray slice(quint64 at, quint64 n) const {
        if (!has(at, n))
            fail("truncated");
        return _data.mid(qsizetype(at - _base), qsizetype(n));
    }

private:
    QByteArray _data;
    quint64 _base;
};

// Reads pieces of the archive file on demand: only the end records, the directory and each local
// header's fixed part are ever read, so checking a large archive costs a few small reads rather
// than mapping it whole (which would fault in a page of every entry).
class Source {
public:
    explicit Source(QFileDevice& file) : _file(file), _size(quint64(std::max<qint64>(file.size(), 0))) {}

    quint64 size() const { return _size; }
    Bytes read(quint64 at, quint64 n) const {
        if (at > _size || n > _size - at)
            fail("truncated");
        if (!_file.seek(qint64(at)))
            fail("cannot read");
        QByteArray data = _file.read(qint64(n));
        if (quint64(data.size()) != n)
            fail("cannot read");
        return Bytes(std::move(data), at);
    }

private:
    QFileDevice& _file;
    quint64 _size;
};

struct Directory {
    quint64 offset = 0;
    quint64 size = 0;
    quint64 entries = 0;
};

// The end record nearest the end of the archive whose comment fits and whose directory lies
// before it; a zip64 end record replaces its fields when the locator is there.
Directory findDirectory(const Source& source) {
    if (source.size() < quint64(kEndBytes))
        fail("too short for an end record");
    const quint64 tailLength = std::min<quint64>(source.size(), quint64(kEndBytes + kMaxCommentBytes));
    const Bytes b = source.read(source.size() - tailLength, tailLength);
    const quint64 last = source.size() - quint64(kEndBytes);
    const quint64 first = source.size() - tailLength;
    for (quint64 at = last + 1; at-- > first;) {
        if (b.u32(at) != kEndSignature)
            continue;
        if (at + quint64(kEndBytes) + b.u16(at + 20) > source.size())
            continue;
        if (b.u16(at + 4) != 0 || b.u16(at + 6) != 0 || b.u16(at + 8) != b.u16(at + 10))
            fail("spans several disks");
        Directory d{b.u32(at + 16), b.u32(at + 12), b.u16(at + 10)};
        quint64 directoryEnd = at;
        if (at >= quint64(kEnd64LocatorBytes)) {
            const quint64 locator = at - quint64(kEnd64LocatorBytes);
            const Bytes l = source.read(locator, kEnd64LocatorBytes);
            if (l.u32(locator) == kEnd64LocatorSignature) {
                const quint64 record = l.u64(locator + 8);
                if (l.u32(locator + 4) != 0 || l.u32(locator + 16) > 1)
                    fail("spans several disks");
                if (locator < quint64(kEnd64Bytes) || record > locator - quint64(kEnd64Bytes))
                    fail("zip64 end record missing");
                const Bytes r = source.read(record, kEnd64Bytes);
                if (r.u32(record) != kEnd64Signature)
                    fail("zip64 end record missing");
                if (r.u32(record + 16) != 0 || r.u32(record + 20) != 0 ||
                    r.u64(record + 24) != r.u64(record + 32))
                    fail("spans several disks");
                d = {r.u64(record + 48), r.u64(record + 40), r.u64(record + 32)};
                directoryEnd = record;
            }
        }
        if (d.offset > directoryEnd || d.size > directoryEnd - d.offset)
            fail("directory lies outside the archive");
        if (d.size > quint64(kMaxDirectoryBytes))
            fail("directory too large");
        // Each record takes at least its fixed part: a count beyond that is a lie.
        if (d.entries > d.size / quint64(kCentralHeaderBytes))
            fail("more entries than the directory can hold");
        return d;
    }
    fail("no end record");
}

// Replaces the 32-bit fields that say 0xFFFFFFFF by their zip64 values, in the fixed order of
// the zip64 extra field.
void applyZip64(const Bytes& b, quint64 extra, quint64 extraEnd, ZipCentralDirectory::Record& r,
                bool wantUncompressed, bool wantCompressed, bool wantOffset) {
    while (extra + 4 <= extraEnd) {
        const quint16 id = b.u16(extra);
        const quint16 length = b.u16(extra + 2);
        const quint64 data = extra + 4;
        if (data + length > extraEnd)
            fail("extra field overruns its record");
        if (id == kZip64ExtraId) {
            quint64 at = data;
            const auto take = [&](quint64& field) {
                if (at + 8 > data + length)
                    fail("zip64 field too short");
                field = b.u64(at);
                at += 8;
            };
            if (wantUncompressed)
                take(r.uncompressedSize);
            if (wantCompressed)
                take(r.compressedSize);
            if (wantOffset)
                take(r.localHeaderOffset);
            return;
        }
        extra = data + length;
    }
    if (wantUncompressed || wantCompressed || wantOffset)
        fail("zip64 sizes missing");
}

// The local header repeats what the directory says; an archive whose two copies differ can be
// read two ways, so it is not read at all. Sizes and checksum are compared only where the local
// header carries them (not deferred to a data descriptor, not moved to a zip64 field).
void requireLocalAgrees(const Bytes& header, quint64 local, const ZipCentralDirectory::Record& r,
                        quint32 centralCompressed, quint32 centralUncompressed) {
    const quint16 flags = header.u16(local + 6);
    if (header.u16(local + 8) != r.method || (flags & 0x0001) != (r.flags & 0x0001) ||
        header.u16(local + 26) != quint64(r.name.size()) ||
        header.slice(local + quint64(kLocalHeaderBytes), quint64(r.name.size())) != r.name)
        fail("local header does not match the directory");
    if (flags & 0x0008)
        return;
    const quint32 compressed = header.u32(local + 18);
    const quint32 uncompressed = header.u32(local + 22);
    if (header.u32(local + 14) != r.crc32 ||
        (compressed != 0xFFFFFFFFu && centralCompressed != 0xFFFFFFFFu && compressed != centralCompressed) ||
        (uncompressed != 0xFFFFFFFFu && centralUncompressed != 0xFFFFFFFFu &&
         uncompressed != centralUncompressed))
        fail("local header does not match the directory");
}

} // namespace

std::vector<ZipCentralDirectory::Record> ZipCentralDirectory::read(QFileDevice& archive) {
    const Source source(archive);
    const Directory d = findDirectory(source);
    const Bytes b = source.read(d.offset, d.size);
    std::vector<Record> records;
    records.reserve(size_t(d.entries));
    quint64 at = d.offset;
    const quint64 directoryEnd = d.offset + d.size;
    for (quint64 i = 0; i < d.entries; ++i) {
        if (at + quint64(kCentralHeaderBytes) > directoryEnd || b.u32(at) != kCentralHeaderSignature)
            fail("entry record missing");
        Record r;
        const quint32 compressed = b.u32(at + 20);
        const quint32 uncompressed = b.u32(at + 24);
        const quint64 nameLength = b.u16(at + 28);
        const quint64 extraLength = b.u16(at + 30);
        const quint64 commentLength = b.u16(at + 32);
        const quint32 offset = b.u32(at + 42);
        const quint64 next = at + quint64(kCentralHeaderBytes) + nameLength + extraLength + commentLength;
        if (next > directoryEnd)
            fail("entry record overruns the directory");
        r.name = b.slice(at + kCentralHeaderBytes, nameLength);
        r.versionMadeBy = b.u16(at + 4);
        r.flags = b.u16(at + 8);
        r.method = b.u16(at + 10);
        r.crc32 = b.u32(at + 16);
        r.externalAttributes = b.u32(at + 38);
        r.compressedSize = compressed;
        r.uncompressedSize = uncompressed;
        r.localHeaderOffset = offset;
        const quint64 extra = at + quint64(kCentralHeaderBytes) + nameLength;
        applyZip64(b, extra, extra + extraLength, r, uncompressed == 0xFFFFFFFFu, compressed == 0xFFFFFFFFu,
                   offset == 0xFFFFFFFFu);
        at = next;

        const quint64 local = r.localHeaderOffset;
        if (local > d.offset || quint64(kLocalHeaderBytes) + nameLength > d.offset - local)
            fail("local header missing");
        const Bytes header = source.read(local, quint64(kLocalHeaderBytes) + nameLength);
        if (header.u32(local) != kLocalHeaderSignature)
            fail("local header missing");
        requireLocalAgrees(header, local, r, compressed, uncompressed);
        const quint64 dataStart =
            local + quint64(kLocalHeaderBytes) + header.u16(local + 26) + header.u16(local + 28);
        // Entry data lies before the directory; anything reaching into it (or past it) is not an
        // entry of this archive but a reading of someone else's bytes.
        if (dataStart > d.offset || r.compressedSize > d.offset - dataStart)
            fail("entry data overruns the archive");
        r.begin = local;
        r.dataOffset = dataStart;
        r.end = dataStart + r.compressedSize;
        records.push_back(std::move(r));
    }
    return records;
}

void ZipCentralDirectory::requireDisjoint(const std::vector<Record>& records) {
    std::vector<std::pair<quint64, quint64>> ranges;
    ranges.reserve(records.size());
    for (const Record& r : records)
        ranges.emplace_back(r.begin, r.end);
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second)
            throw ZipException(QStringLiteral("entries share archive bytes (at offset %1): the archive "
                                              "unpacks to more than it holds")
                                   .arg(ranges[i].first)
                                   .toStdString());
    }
}

} // namespace lumaret
