/*
 * Draws one media area and turns its taps into play requests. The widget paints the clipped
 * spinner or speaker look itself, hosts a VideoControlsView once the area's player is initialised,
 * and keeps a mouse-transparent Decor child raised above that view for the play icon and
 * play/pause button. Every change in the controller's loading, player, controls or active maps
 * runs _refresh, which first builds or drops the video view, then starts or stops the spinner
 * timer, then repaints both layers. Each look is chosen by MediaOverlayGeometry from the loading
 * flag, the area's kind and its size class.
 */
#include "modules/shelf/presentation/widgets/media_area_view.h"

#include "modules/shelf/presentation/controllers/book_media_controller.h"
#include "modules/shelf/presentation/widgets/media_painters.h"
#include "platform/async/fire_and_forget.h"
#include "platform/media/video_controls_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace lumaret {

namespace {
// Waits for a play request and drops its outcome, so the task fits fireAndForget's plain task
// type.
QCoro::Task<> played(QCoro::Task<MediaPlayOutcome> task) {
    co_await std::move(task);
}
// Exceptions thrown by play or pause end here and are not passed on.
QCoro::Task<> quietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
} // namespace

// The layer above the video view: the play/pause button and the play icon, blind to taps.
class MediaAreaView::Decor : public QWidget {
public:
    explicit Decor(MediaAreaView* area) : QWidget(area), _area(area) {
        // Taps go through to the MediaAreaView underneath, whose press handler decides what was
        // hit.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QSizeF box = size();
        // The circle's radius is 0.3 of the smaller side: a 200×100 area gets a radius of 30.
        if (_area->showsPlayIcon())
            MediaPainters::paintPlayCircle(painter, QRectF(QPointF(0, 0), box),
                                           0.3 * std::min(box.width(), box.height()),
                                           QColor(255, 255, 255, int(0.85 * 255)), 0.54, 25);
        if (_area->showsPlayPauseButton()) {
            const auto player = _area->_media->videoControllers.value().value(_area->key());
            MediaPainters::paintPlayPauseButton(painter, box, player && player->value().isPlaying);
        }
    }

private:
    MediaAreaView* _area;
};

// _audio is read from _section in the initialiser list, which works because _section is declared,
// and so initialised, before _audio.
MediaAreaView::MediaAreaView(BookMediaController* media, int page, MediaSection section, QString bookId,
                             QWidget* parent)
    : QWidget(parent), _media(media), _page(page), _section(std::move(section)), _bookId(std::move(bookId)),
      _audio(BookMediaController::isAudioMedia(_section)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // The Decor must exist before the first _refresh, which raises and repaints it.
    _decor = new Decor(this);
    _spinner.setInterval(50);
    connect(&_spinner, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms turns the spinner once in 600 ms, 12 ticks.
        _spinnerAngle = (_spinnerAngle + 30) % 360;
        update();
    });
    if (_media) {
        // Each area follows the maps on its own: a change of one area rebuilds only what it shows.
        for (RxNotifier* notifier : {_media->loadingMedia.notifier(), _media->videoControllers.notifier(),
                                     _media->controlsControllers.notifier(), _media->activeMedia.notifier()})
            connect(notifier, &RxNotifier::changed, this, &MediaAreaView::_refresh);
    }
    _refresh();
}

MediaAreaView::~MediaAreaView() = default;

QString MediaAreaView::key() const {
    return BookMediaController::mediaKey(_page, _section.name);
}

MediaOverlayGeometry::Look MediaAreaView::look() const {
    const bool loading = _media && _media->loadingMedia.value().value(key(), false);
    return MediaOverlayGeometry::look(loading, _audio, MediaOverlayGeometry::sizeClass(size()));
}

bool MediaAreaView::_preparing() const {
    // True when the controller's active media for this page is this section's name, that is, this
    // area is the one being prepared.
    return _media && _media->activeMedia.value().value(_page) == _section.name;
}

bool MediaAreaView::showsPlayPauseButton() const {
    if (!_media || look() != MediaOverlayGeometry::Look::video)
        return false;
    const auto player = _media->videoControllers.value().value(key());
    return player && player->value().isInitialized;
}

bool MediaAreaView::showsPlayIcon() const {
    if (!_media || look() != MediaOverlayGeometry::Look::video)
        return false;
    const auto player = _media->videoControllers.value().value(key());
    const VideoPlayerValue v = player ? player->value() : VideoPlayerValue{};
    return MediaOverlayGeometry::showsPlayIcon(v.isInitialized, v.isPlaying, v.isAtEnd());
}

bool MediaAreaView::showsSpinner() const {
    const MediaOverlayGeometry::Look now = look();
    return now == MediaOverlayGeometry::Look::spinner ||
           (now == MediaOverlayGeometry::Look::video && !_videoView && _preparing());
}

void MediaAreaView::_refresh() {
    _syncVideoView();
    const bool spinning = showsSpinner();
    if (spinning && !_spinner.isActive())
        _spinner.start();
    else if (!spinning)
        _spinner.stop();
    // The video view is created in _syncVideoView as a later child, so the Decor is raised again
    // to stay above it.
    _decor->raise();
    _decor->update();
    update();
}

void MediaAreaView::_syncVideoView() {
    std::shared_ptr<VideoPlayer> player;
    std::shared_ptr<VideoControlsController> controls;
    if (_media && look() == MediaOverlayGeometry::Look::video) {
        player = _media->videoControllers.value().value(key());
        controls = _media->controlsControllers.value().value(key());
    }
    const bool ready = player && controls && player->value().isInitialized;
    // A view built for another controls object is dropped and rebuilt, so it always drives the
    // current one; it is also dropped when the player is not ready or the look is no longer video.
    if (_videoView && (!ready || _videoView->controller() != controls.get())) {
        delete _videoView;
        _videoView = nullptr;
    }
    if (ready && !_videoView) {
        VideoControlsView::Style style;
        style.designSize = MediaOverlayGeometry::videoDesignSize(_section);
        style.iconSize = 24;
        style.iconColor = Qt::white;
        style.trackHeight = 3;
        style.thumbRadius = 6;
        _videoView = new VideoControlsView(controls.get(), style, this);
        _videoView->setGeometry(rect());
        _videoView->show();
        // Ties the Decor's repaint to the player's changes, so the play icon and button follow
        // play, pause and the end of the video.
        connect(player.get(), &VideoPlayer::changed, _decor, qOverload<>(&QWidget::update));
    }
}

void MediaAreaView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _decor->setGeometry(rect());
    if (_videoView)
        _videoView->setGeometry(rect());
    // The size class, and so the look and the spinner, can change with the size.
    _refresh();
}

void MediaAreaView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF box = size();
    const QRectF whole(QPointF(0, 0), box);
    // Everything drawn inside the area is clipped to the section's points scaled to the box.
    painter.setClipPath(MediaPolygonClipper{_section.points, !_audio}.getClip(box));
    switch (look()) {
    case MediaOverlayGeometry::Look::spinner:
        MediaPainters::paintSpinner(painter, whole, 24, MediaPainters::blueAccent(), 2, _spinnerAngle);
        break;
    case MediaOverlayGeometry::Look::speaker: {
        painter.setOpacity(0.95);
        MediaPainters::paintSpeaker(painter, whole, std::min(box.width(), box.height()),
                                    MediaPainters::blueAccent(), 0.3, 10);
        painter.setOpacity(1);
        break;
    }
    case MediaOverlayGeometry::Look::smallSpeaker:
        MediaPainters::paintSpeaker(painter, whole, 24, MediaPainters::blueAccent());
        break;
    case MediaOverlayGeometry::Look::video:
        // Same rule as the video case of showsSpinner, so the painted spinner and the timer agree.
        if (!_videoView && _preparing())
            MediaPainters::paintSpinner(painter, whole, 24, MediaPainters::blueAccent(), 2, _spinnerAngle);
        break;
    case MediaOverlayGeometry::Look::nothing:
        break;
    }
    // Clipping is turned off before the border, so the border is not cut at the clip's edge.
    painter.setClipping(false);
    PolygonBorderPainter{_section.points, Qt::transparent, !_audio}.paint(painter, box);
}

void MediaAreaView::mousePressEvent(QMouseEvent* event) {
    // Every press is accepted, so it never reaches the widgets below, even when it does nothing.
    event->accept();
    if (!_media)
        return;
    const std::shared_ptr<VideoPlayer> player = _media->videoControllers.value().value(key());
    if (showsPlayPauseButton() && MediaPainters::playPauseButtonRect(size()).contains(event->position())) {
        // showsPlayPauseButton returns true only when the player exists, so player is not null
        // here.
        if (player->value().isPlaying)
            fireAndForget(quietly(player->pause()), QStringLiteral("media area pause"));
        else
            fireAndForget(quietly(player->play()), QStringLiteral("media area play"));
        return;
    }
    // A sound area or a small video area plays as sound; any other area plays as video.
    if (MediaOverlayGeometry::tap(_audio, MediaOverlayGeometry::sizeClass(size())) ==
        MediaOverlayGeometry::Tap::playAudio)
        fireAndForget(played(_media->playAudio(_page, _section, _bookId)),
                      QStringLiteral("media area sound"));
    else
        fireAndForget(played(_media->playVideo(_page, _section, _bookId)),
                      QStringLiteral("media area video"));
}

} // namespace lumaret
