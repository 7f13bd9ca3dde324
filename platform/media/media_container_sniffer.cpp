/*
 * Classifies a byte head as ID3-tagged audio, a raw MPEG audio frame, RIFF/WAVE or an MP4 "ftyp"
 * box, reading at most kHeadBytes of a file when given its path.
 */
#include "platform/media/media_container_sniffer.h"

#include <QFile>

namespace lumaret {

bool MediaContainerSniffer::isKnownContainer(const QByteArray& head) {
    if (head.startsWith("ID3"))
        return true;
    if (head.size() >= 2) {
        // An MPEG audio frame starts with eleven set bits and a layer other than "reserved".
        const auto first = static_cast<unsigned char>(head[0]);
        const auto second = static_cast<unsigned char>(head[1]);
        // The mask 0x06 picks the layer bits: FF FB passes, FF F9 does not.
        if (first == 0xFF && (second & 0xE0) == 0xE0 && (second & 0x06) != 0)
            return true;
    }
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return true;
    // The box type sits after its four-byte size.
    if (head.size() >= 8 && head.mid(4, 4) == "ftyp")
        return true;
    return false;
}

bool MediaContainerSniffer::isKnownContainerFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isKnownContainer(file.read(kHeadBytes));
}

} // namespace lumaret
