#pragma once

#include <QByteArray>

#include <vector>

// Raw ZIP bytes for layouts no ZIP writer produces on its own: stored entries whose local headers
// sit wherever the caller puts them. Shared by the extractor's tests, the archive download's
// tests, the fuzz seeds and the unpack benchmark.
namespace lumaret::test::rawzip {

inline void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline quint32 crc32Of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
inline QByteArray localHeader(const QByteArray& name, const QByteArray& data) {
    QByteArray h;
    put32(h, 0x04034b50);
    put16(h, 20);
    put16(h, 0); // flags
    put16(h, 0); // stored
    put16(h, 0);
    put16(h, 0x21); // 1980-01-01
    put32(h, crc32Of(data));
    put32(h, quint32(data.size()));
    put32(h, quint32(data.size()));
    put16(h, quint32(name.size()));
    put16(h, 0);
    return h + name;
}
struct RawEntry {
    QByteArray name;
    QByteArray data;
    quint32 offset; // of its local header
};
inline QByteArray centralDirectory(const std::vector<RawEntry>& entries, quint32 directoryOffset) {
    QByteArray cd;
    for (const RawEntry& e : entries) {
        put32(cd, 0x02014b50);
        put16(cd, 20);
        put16(cd, 20);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0x21);
        put32(cd, crc32Of(e.data));
        put32(cd, quint32(e.data.size()));
        put32(cd, quint32(e.data.size()));
        put16(cd, quint32(e.name.size()));
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put32(cd, 0);
        put32(cd, e.offset);
        cd += e.name;
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint32(entries.size()));
    put16(end, quint32(entries.size()));
    put32(end, quint32(cd.size()));
    put32(end, directoryOffset);
    put16(end, 0);
    return cd + end;
}
// Each entry's stored data quotes the local header and data of the next one, so every byte of
// the kernel is unpacked once per entry: the declared sizes are all true, and their sum is many
// times the archive.
inline QByteArray quotedOverlapBomb(int count, const QByteArray& kernel) {
    std::vector<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names.push_back(QByteArray("part") + QByteArray::number(i));
    std::vector<QByteArray> data(static_cast<size_t>(count));
    QByteArray blob;
    data[size_t(count - 1)] = kernel;
    blob = localHeader(names.back(), kernel) + kernel;
    for (int i = count - 2; i >= 0; --i) {
        data[size_t(i)] = blob;
        blob = localHeader(names[size_t(i)], blob) + blob;
    }
    std::vector<RawEntry> entries;
    quint32 offset = 0;
    for (int i = 0; i < count; ++i) {
        entries.push_back({names[size_t(i)], data[size_t(i)], offset});
        offset += quint32(localHeader(names[size_t(i)], data[size_t(i)]).size());
    }
    return blob + centralDirectory(entries, quint32(blob.size()));
}

} // namespace lumaret::test::rawzip
