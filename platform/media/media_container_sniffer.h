#pragma once

#include <QByteArray>
#include <QString>

namespace lumaret {

// Tells from a file's first bytes whether it is a media container the decoder is handed: ID3 or an
// MPEG audio frame sync, RIFF/WAVE, or an MP4 "ftyp" box. Anything else (an error page, a
// truncated or foreign file) never reaches the decoder.
class MediaContainerSniffer {
public:
    // At least the first 12 bytes are needed to tell.
    static constexpr int kHeadBytes = 12;

    static bool isKnownContainer(const QByteArray& head);
    // Reads the head of a file; false when it cannot be read.
    static bool isKnownContainerFile(const QString& path);
};

} // namespace lumaret
