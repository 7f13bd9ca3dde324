#pragma once

#include <QByteArray>
#include <QString>

namespace lumaret::sample {

// Makes the catalogue's media: short tones as WAV (written here) and a short MP4 video (made
// with GStreamer's gst-launch-1.0 when it is installed).
class MediaFactory {
public:
    // A mono 16-bit PCM WAV of the given tone.
    static QByteArray toneWav(double frequencyHz, int milliseconds, int sampleRate = 22050);
    // Writes a 2-second MPEG-4 video to `path`; false (and a reason) when it cannot be made.
    static bool writeVideo(const QString& path, QString* error);
};

} // namespace lumaret::sample
