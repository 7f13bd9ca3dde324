/*
 * Turns a view's actions into commands on the borrowed player, each started with fireAndForget
 * through quietly, so a thrown std::exception is dropped. The constructor sends the looping option
 * and, when autoInitialize is set and the player is not yet initialised, starts initialize. With
 * no player, or after dispose, the commands do nothing; dispose only sets the flag and emits
 * disposed, and never touches the player.
 */
#include "platform/media/video_controls_controller.h"

#include "platform/async/fire_and_forget.h"

namespace lumaret {

namespace {
QCoro::Task<> quietly(QCoro::Task<> task) {
    // A control that fails to reach the player leaves the picture as it is.
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}
} // namespace

VideoControlsController::VideoControlsController(VideoPlayer* player, Options options, QObject* parent)
    : QObject(parent), _player(player), _options(std::move(options)) {
    if (!_player)
        return;
    // Looping is sent whether or not autoInitialize is set.
    fireAndForget(quietly(_player->setLooping(_options.looping)), QStringLiteral("video looping"));
    if (_options.autoInitialize && !_player->value().isInitialized)
        fireAndForget(quietly(_player->initialize()), QStringLiteral("video initialise"));
}

VideoControlsController::~VideoControlsController() = default;

void VideoControlsController::togglePlayPause() {
    if (_disposed || !_player)
        return;
    if (_player->value().isPlaying)
        fireAndForget(quietly(_player->pause()), QStringLiteral("video pause"));
    else
        fireAndForget(quietly(_player->play()), QStringLiteral("video play"));
}

void VideoControlsController::seekTo(qint64 positionMs) {
    if (_disposed || !_player)
        return;
    fireAndForget(quietly(_player->seekTo(positionMs)), QStringLiteral("video seek"));
}

void VideoControlsController::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    emit disposed();
}

} // namespace lumaret
