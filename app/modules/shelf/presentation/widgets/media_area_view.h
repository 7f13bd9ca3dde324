#pragma once

#include "modules/shelf/data/models/media_section.h"
#include "modules/shelf/presentation/widgets/media_overlay_geometry.h"
#include "platform/media/video_controls_view.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace lumaret {

class BookMediaController;

// One media area on a page: its look (spinner, speaker, or the video with its play/pause button
// and play icon), clipped to the area's polygon for sound, and its taps, which hand the area to
// the media controller. Rebuilds its own content when the controller's maps change.
class MediaAreaView : public QWidget {
    Q_OBJECT
public:
    // Borrows the controller (it may go first: the area then shows its idle look).
    MediaAreaView(BookMediaController* media, int page, MediaSection section, QString bookId,
                  QWidget* parent = nullptr);
    ~MediaAreaView() override;

    QString key() const;
    bool isAudio() const { return _audio; }
    MediaOverlayGeometry::Look look() const;
    // The video view while the area's player is ready (nullptr otherwise).
    VideoControlsView* videoView() const { return _videoView; }
    bool showsPlayPauseButton() const;
    bool showsPlayIcon() const;
    // The area's own spinner: while its media is fetched or prepared, never after it failed.
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Decor;
    void _refresh();
    void _syncVideoView();
    bool _preparing() const;

    QPointer<BookMediaController> _media;
    int _page;
    MediaSection _section;
    QString _bookId;
    bool _audio;
    QPointer<VideoControlsView> _videoView;
    Decor* _decor = nullptr;
    QTimer _spinner;
    int _spinnerAngle = 0;
};

} // namespace lumaret
