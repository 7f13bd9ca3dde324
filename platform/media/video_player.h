#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

namespace lumaret {

// What a video player shows about itself; every change is announced by changed().
struct VideoPlayerValue {
    bool isInitialized = false;
    bool isPlaying = false;
    bool isLooping = false;
    bool hasError = false;
    // False for a file that only sounds: no frame will ever come.
    bool hasPicture = true;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    double buffered = 0; // 0..1
    QSize size;

    // At the end: a known duration reached by the position.
    bool isAtEnd() const { return durationMs > 0 && positionMs >= durationMs; }
    bool operator==(const VideoPlayerValue&) const = default;
};

// One player for one local video file. The plug-in's player (PluginVideoPlayer) is the real one;
// tests hand in their own.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    explicit VideoPlayer(QString path, QObject* parent = nullptr) : QObject(parent), _path(std::move(path)) {}
    ~VideoPlayer() override = default;

    const QString& path() const { return _path; }
    const VideoPlayerValue& value() const { return _value; }

    // Loads the file; on success value() knows the duration and isInitialized holds. Throws when
    // the file cannot be played.
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seekTo(qint64 positionMs) = 0;
    virtual QCoro::Task<> setLooping(bool looping) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    // Releases the native player; the object can do nothing afterwards.
    virtual QCoro::Task<> dispose() = 0;
    // The newest decoded frame (null before the first one).
    virtual QImage currentFrame() const = 0;

signals:
    void changed();
    // A new frame can be read with currentFrame().
    void frameReady();

protected:
    void setValue(const VideoPlayerValue& next) {
        if (_value == next)
            return;
        _value = next;
        emit changed();
    }

private:
    QString _path;
    VideoPlayerValue _value;
};

} // namespace lumaret
