/*
 * Wraps one native video player of the plug-in. initialize creates it once from path(), which
 * yields a player id and a texture id, hooks onFrame to that texture, listens on the player's
 * event channel, and then asks the plug-in to initialise it, copying duration, size and hasPicture
 * into value(). Control methods update value() at once and then forward the command with the
 * player id; onEvent folds position, playing, buffered, completion and error events into value().
 * readFrame copies each frame into a reused QImage and emits frameReady. dispose and the
 * destructor both clear the texture callback before anything else.
 */
#include "platform/media/plugin_video_player.h"

#include "lumaret/plugins/video_player_channel.h"
#include "platform/async/fire_and_forget.h"
#include "platform/channels/platform_exception.h"
#include "platform/media/app_textures.h"

#include <QPointer>
#include <QVariantMap>

namespace lumaret {

namespace {
QString text(const char* value) {
    return QString::fromLatin1(value);
}

// Works from the channel name and id alone, so it can run after the player object is gone;
// failures are swallowed.
QCoro::Task<> disposePlayer(QString channel, qint64 id) {
    // The engine may already be gone at shut-down: nothing is left to free then.
    try {
        MethodChannel releaser(channel);
        auto task = releaser.invokeMethod(text(video_player::kDispose),
                                          QVariantMap{{text(video_player::kArgPlayerId), id}});
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}
} // namespace

PluginVideoPlayer::PluginVideoPlayer(QString path, QObject* parent)
    : VideoPlayer(std::move(path), parent), _channel(text(video_player::kChannel)),
      _textures(AppTextures::current().registrar()) {}

// Detaches first, because the texture callback was registered with this as its user data.
PluginVideoPlayer::~PluginVideoPlayer() {
    detachTexture();
    if (_playerId && !_disposed)
        fireAndForget(disposePlayer(_channel.name(), *_playerId), QStringLiteral("video player dispose"));
}

// Clears the callback only when both a registrar and a texture exist, then zeroes the id so
// readFrame and a second detach do nothing.
void PluginVideoPlayer::detachTexture() {
    if (_textures && _textureId)
        LumaretTextureSetFrameCallback(_textures, _textureId, nullptr, nullptr);
    _textureId = 0;
}

// Throws once disposed. Creation runs only while there is no player id; a later call only repeats
// the initialise request. Returns quietly if the object died during any await.
QCoro::Task<> PluginVideoPlayer::initialize() {
    if (_disposed)
        throw PlatformException(text(video_player::kErrorUnknownPlayer),
                                QStringLiteral("the player was disposed"));
    QPointer<PluginVideoPlayer> self(this);
    if (!_playerId) {
        auto create = _channel.invokeMethod(text(video_player::kCreate),
                                            QVariantMap{{text(video_player::kArgPath), path()}});
        const QVariantMap made = (co_await std::move(create)).toMap();
        if (!self)
            co_return;
        // Missing keys read as 0; with texture id 0 no frame callback is registered.
        _playerId = made.value(text(video_player::kArgPlayerId)).toLongLong();
        _textureId = made.value(text(video_player::kKeyTextureId)).toLongLong();
        if (_textures && _textureId)
            LumaretTextureSetFrameCallback(_textures, _textureId, &PluginVideoPlayer::onFrame, this);
        _events =
            std::make_unique<EventChannel>(QString::fromStdString(video_player::eventChannelName(*_playerId)),
                                           AppMessenger::current().messenger());
        connect(_events.get(), &EventChannel::eventReceived, this, &PluginVideoPlayer::onEvent);
        auto listen = _events->listen();
        co_await std::move(listen);
        if (!self)
            co_return;
    }
    auto init = _channel.invokeMethod(text(video_player::kInitialize),
                                      QVariantMap{{text(video_player::kArgPlayerId), *_playerId}});
    const QVariantMap answer = (co_await std::move(init)).toMap();
    if (!self)
        co_return;
    VideoPlayerValue next = value();
    next.isInitialized = true;
    next.durationMs = answer.value(text(video_player::kKeyDuration)).toLongLong();
    // QSize::isEmpty holds when either side is 0 or less, so an answer of 0 by 720 keeps the
    // earlier size, which readFrame may later fill in from the frame.
    const QSize size(answer.value(text(video_player::kKeyWidth)).toInt(),
                     answer.value(text(video_player::kKeyHeight)).toInt());
    if (!size.isEmpty())
        next.size = size;
    // A missing key counts as having a picture; false lets the view skip its placeholder spinner.
    next.hasPicture = answer.value(text(video_player::kKeyHasPicture), true).toBool();
    setValue(next);
}

// Unlike the audio player, commands never create the native player: before initialize they only
// change value() locally.
QCoro::Task<> PluginVideoPlayer::call(const char* method, QVariantMap arguments) {
    if (_disposed || !_playerId)
        co_return; // nothing to drive: not made yet, or released
    arguments.insert(text(video_player::kArgPlayerId), *_playerId);
    auto invoke = _channel.invokeMethod(text(method), arguments);
    co_await std::move(invoke);
}

QCoro::Task<> PluginVideoPlayer::play() {
    // Shown at once: the button and the play icon follow the tap, not the plug-in's round trip.
    VideoPlayerValue next = value();
    // The early update applies only to an initialised player without an error. A finished one
    // restarts at 0: position 5000 of 5000 passes isAtEnd and becomes 0.
    if (next.isInitialized && !next.hasError) {
        if (next.isAtEnd())
            next.positionMs = 0;
        next.isPlaying = true;
        setValue(next);
    }
    auto task = call(video_player::kPlay);
    co_await std::move(task);
}

QCoro::Task<> PluginVideoPlayer::pause() {
    VideoPlayerValue next = value();
    next.isPlaying = false;
    setValue(next);
    auto task = call(video_player::kPause);
    co_await std::move(task);
}

QCoro::Task<> PluginVideoPlayer::seekTo(qint64 positionMs) {
    VideoPlayerValue next = value();
    // Only the local position is clamped: -200 shows as 0, while the plug-in receives the value as
    // passed.
    next.positionMs = std::max<qint64>(0, positionMs);
    setValue(next);
    auto task = call(video_player::kSeekTo, {{text(video_player::kArgPosition), positionMs}});
    co_await std::move(task);
}

QCoro::Task<> PluginVideoPlayer::setLooping(bool looping) {
    VideoPlayerValue next = value();
    next.isLooping = looping;
    setValue(next);
    auto task = call(video_player::kSetLooping, {{text(video_player::kArgLooping), looping}});
    co_await std::move(task);
}

QCoro::Task<> PluginVideoPlayer::setVolume(double volume) {
    auto task = call(video_player::kSetVolume, {{text(video_player::kArgVolume), volume}});
    co_await std::move(task);
}

// Flag, texture detach and event drop all happen before the await, so no frame or event lands
// while the release is under way, and the destructor does not dispose again.
QCoro::Task<> PluginVideoPlayer::dispose() {
    if (_disposed)
        co_return;
    _disposed = true;
    detachTexture();
    _events.reset();
    const std::optional<qint64> id = _playerId;
    if (!id)
        co_return;
    auto task = _channel.invokeMethod(text(video_player::kDispose),
                                      QVariantMap{{text(video_player::kArgPlayerId), *id}});
    co_await std::move(task);
}

// There is no play-token filter here. Each event changes one field of a copy of value(), and
// setValue emits changed only if something differs; unknown kinds change nothing.
void PluginVideoPlayer::onEvent(const QVariant& event) {
    const QVariantMap map = event.toMap();
    const QString kind = map.value(text(video_player::kEventKey)).toString();
    VideoPlayerValue next = value();
    if (kind == QLatin1String(video_player::kEventPosition)) {
        next.positionMs = map.value(text(video_player::kValueKey)).toLongLong();
    } else if (kind == QLatin1String(video_player::kEventPlaying)) {
        next.isPlaying = map.value(text(video_player::kValueKey)).toBool();
    } else if (kind == QLatin1String(video_player::kEventBuffered)) {
        next.buffered = map.value(text(video_player::kValueKey)).toDouble();
    } else if (kind == QLatin1String(video_player::kEventCompleted)) {
        // The end counts as reached even when the decoder stops short of the announced length.
        next.isPlaying = false;
        // Makes isAtEnd hold: duration 5000 with position 4980 becomes position 5000, and an
        // unknown duration of 0 becomes 1 so that any position counts as the end. A later play
        // then restarts at 0.
        next.durationMs = std::max<qint64>(next.durationMs, 1);
        next.positionMs = std::max(next.positionMs, next.durationMs);
    } else if (kind == QLatin1String(video_player::kEventError)) {
        next.hasError = true;
        next.isPlaying = false;
    }
    setValue(next);
}

void PluginVideoPlayer::onFrame(int64_t, void* userData) {
    static_cast<PluginVideoPlayer*>(userData)->readFrame();
}

void PluginVideoPlayer::readFrame() {
    if (!_textures || !_textureId)
        return;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    // Called without a buffer; here it only reads back the frame's width and height.
    LumaretTextureCopyFrame(_textures, _textureId, nullptr, 0, &width, &height, &bytesPerLine);
    if (width <= 0 || height <= 0)
        return;
    // One buffer reused while the size stays: a frame costs one copy.
    if (_frame.size() != QSize(width, height) || _frame.format() != QImage::Format_ARGB32)
        _frame = QImage(width, height, QImage::Format_ARGB32);
    if (!LumaretTextureCopyFrame(_textures, _textureId, _frame.bits(),
                                 static_cast<size_t>(_frame.sizeInBytes()), &width, &height, &bytesPerLine))
        return;
    ++_framesReceived;
    // The size goes into value() only when it differs, so changed fires on size changes while
    // frameReady fires on every frame.
    if (value().size != _frame.size()) {
        VideoPlayerValue next = value();
        next.size = _frame.size();
        setValue(next);
    }
    emit frameReady();
}

} // namespace lumaret
