#pragma once

#include <QList>
#include <QString>

namespace lumaret::sample {

struct ZipEntry {
    QString name;       // path inside the archive ("pages.xml", "META-INF/container.xml")
    QString sourcePath; // file on disk
    bool store = false; // true: no compression (already compressed data, or EPUB's "mimetype")
};

// Writes ZIP archives with libzip, to a temporary name first so that a reader never sees a
// half-written archive.
class ZipWriter {
public:
    static bool write(const QString& zipPath, const QList<ZipEntry>& entries, QString* error);
};

} // namespace lumaret::sample
