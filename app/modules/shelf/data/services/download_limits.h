#pragma once

#include <QString>
#include <QtGlobal>

namespace lumaret {

// The largest file the app accepts from a server, per kind: the one place these ceilings live.
// A server that declares or sends more fails the download and leaves nothing behind. Each is
// far above the largest real file of its kind, and low enough that a broken or hostile server
// cannot fill the disk.
struct DownloadLimits {
    static constexpr qint64 kMiB = 1024 * 1024;
    static constexpr qint64 kPageFile = 64 * kMiB; // page images, page data, media-section lists
    static constexpr qint64 kCover = 16 * kMiB;
    static constexpr qint64 kManifest = 16 * kMiB;  // pages.xml
    static constexpr qint64 kMedia = 512 * kMiB;    // sounds and videos of media sections
    static constexpr qint64 kArchive = 2048 * kMiB; // whole-book ZIPs
    static constexpr qint64 kEpub = 512 * kMiB;

    // The ceiling of a single book file by its name (compared in lower case).
    static qint64 forBookFile(const QString& fileName) {
        const QString name = fileName.toLower();
        if (name.endsWith(QLatin1String(".xml")))
            return kManifest;
        for (const char* media : {".mp3", ".m4a", ".wav", ".ogg", ".aac", ".mp4", ".m4v", ".mov", ".webm"})
            if (name.endsWith(QLatin1String(media)))
                return kMedia;
        if (name.endsWith(QLatin1String(".epub")))
            return kEpub;
        if (name.endsWith(QLatin1String(".fcover")))
            return kCover;
        return kPageFile;
    }
};

} // namespace lumaret
