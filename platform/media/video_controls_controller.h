#pragma once

#include "platform/media/video_player.h"

#include <QColor>
#include <QObject>
#include <QPointer>

namespace lumaret {

// The colours of a video's seek bar.
struct VideoProgressColors {
    QColor played;
    QColor handle;
    QColor buffered;
    QColor background;
};

// What a video controls view shows for one player and how it behaves: the aspect ratio the video
// is laid out at, the placeholder shown before the first frame, the seek bar's colours, looping,
// and whether it initialises the player itself. Borrows the player, which must outlive it or be
// disposed after it.
class VideoControlsController : public QObject {
    Q_OBJECT
public:
    struct Options {
        double aspectRatio = 16.0 / 9.0;
        VideoProgressColors colors;
        QColor placeholderSpinnerColor = Qt::white;
        double placeholderSpinnerStrokeWidth = 3;
        bool looping = false;
        bool autoInitialize = true;
    };

    VideoControlsController(VideoPlayer* player, Options options, QObject* parent = nullptr);
    ~VideoControlsController() override;

    VideoPlayer* player() const { return _player; }
    const Options& options() const { return _options; }
    bool isDisposed() const { return _disposed; }

    // Plays a paused player, pauses a playing one (a finished one starts again).
    void togglePlayPause();
    void seekTo(qint64 positionMs);
    // The view lets go; the player itself is the caller's to dispose.
    void dispose();

signals:
    void disposed();

private:
    QPointer<VideoPlayer> _player;
    Options _options;
    bool _disposed = false;
};

} // namespace lumaret
