/*
 * Makes media bytes for the catalogue. toneWav computes a sine tone as 16-bit mono PCM behind a
 * 44-byte RIFF/WAVE header, and writeVideo runs gst-launch-1.0 as a child process that writes a
 * clip to a file; the two share only the little-endian writers.
 */
#include "media_factory.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace lumaret::sample {

namespace {
// RIFF header fields are little-endian whatever the host's byte order.
void putLe32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
void putLe16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
} // namespace

// The sample count truncates: at 22050 Hz, 500 ms gives 11025 samples, which is 22050 bytes of
// PCM.
QByteArray MediaFactory::toneWav(double frequencyHz, int milliseconds, int sampleRate) {
    const int samples = sampleRate * milliseconds / 1000;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // A short fade at both ends keeps the tone from clicking.
        const double fade = std::min({1.0, i / (sampleRate * 0.02), (samples - i) / (sampleRate * 0.02)});
        // The fade is the smallest of 1 and the distances from either end in 20 ms units (441
        // samples at 22050 Hz), so the level ramps over the first and last 20 ms; 0.5 keeps the
        // peak at half scale.
        const double value = std::sin(2 * std::numbers::pi * frequencyHz * i / sampleRate) * 0.5 * fade;
        putLe16(pcm, static_cast<quint16>(static_cast<qint16>(value * 32767)));
    }
    QByteArray wav("RIFF");
    // The RIFF size counts the 36 header bytes after this field plus the PCM.
    putLe32(wav, static_cast<quint32>(36 + pcm.size()));
    wav += "WAVEfmt ";
    putLe32(wav, 16);
    putLe16(wav, 1); // PCM
    putLe16(wav, 1); // mono
    putLe32(wav, static_cast<quint32>(sampleRate));
    putLe32(wav, static_cast<quint32>(sampleRate * 2));
    putLe16(wav, 2);
    putLe16(wav, 16);
    wav += "data";
    putLe32(wav, static_cast<quint32>(pcm.size()));
    wav += pcm;
    return wav;
}

bool MediaFactory::writeVideo(const QString& path, QString* error) {
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launcher.isEmpty()) {
        *error = QStringLiteral("gst-launch-1.0 is not installed (package gstreamer1.0-tools)");
        return false;
    }
    // Motion JPEG in a QuickTime file: this system's MPEG-4 encoder writes frames without
    // timestamps, which makes a clip of 40 ms. 20 frames at 10 a second last 2 s in about 60 KB.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(launcher,
                  {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=20"),
                   QStringLiteral("pattern=ball"), QStringLiteral("!"),
                   QStringLiteral("video/x-raw,width=320,height=240,framerate=10/1"), QStringLiteral("!"),
                   QStringLiteral("videoconvert"), QStringLiteral("!"), QStringLiteral("jpegenc"),
                   QStringLiteral("quality=40"), QStringLiteral("!"), QStringLiteral("qtmux"),
                   QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + path});
    // A 30-second timeout, a crash or a non-zero exit all remove any partial file, so path never
    // keeps a broken clip.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        *error =
            QStringLiteral("gst-launch-1.0 failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        QFile::remove(path);
        return false;
    }
    // A clean exit can still leave a near-empty file, so anything under 1024 bytes counts as no
    // video.
    if (QFile(path).size() < 1024) {
        *error = QStringLiteral("gst-launch-1.0 wrote no usable video");
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace lumaret::sample
