#pragma once

#include <QByteArray>
#include <QString>

namespace lumaret::sample {

// Makes the catalogue's media: short tones as WAV (written here) and a 2-second video (made with
// GStreamer's gst-launch-1.0 when it is installed).
class MediaFactory {
public:
    // A mono 16-bit PCM WAV of the given tone.
    static QByteArray toneWav(double frequencyHz, int milliseconds, int sampleRate = 22050);
    // Writes a 2-second video (320 × 240, 10 frames a second, Motion JPEG in a QuickTime file) to
    // `path`; false (and a reason) when it cannot be made.
    static bool writeVideo(const QString& path, QString* error);
};

} // namespace lumaret::sample
