/*
 * Drives one QMediaPlayer for a local file, with its audio output and video sink, and reports on
 * an event channel of its own. Loading starts only on the first initialize call. Initialize
 * replies are queued until the media loads, fails or the load timer fires, and each queued reply
 * is answered once. The flags _started, _loaded, _failed and _endReported gate the calls: a failed
 * session ignores play and pause, and fail acts only once. Decoded frames are converted to ARGB32
 * on the decoder's thread and pushed to the texture registry, while retire and readyToDestroy let
 * the handler delay destruction until a pause has settled.
 */
#include "video_player_session.h"

#include "lumaret/plugins/video_player_channel.h"

#include <QFileInfo>
#include <QImage>
#include <QMediaMetaData>
#include <QSize>
#include <QUrl>
#include <QVideoFrame>

#include <algorithm>

namespace lumaret {

namespace {
EncodableValue key(const char* name) {
    return EncodableValue(name);
}
} // namespace

VideoPlayerSession::VideoPlayerSession(LumaretMessengerRef messenger, LumaretTextureRegistrarRef textures,
                                       long long id, const QString& path)
    : _id(id), _path(path), _textures(textures), _events(messenger, video_player::eventChannelName(id)) {
    // The stream handler accepts every listen and cancel without error, and sendEvent does not
    // check for a listener.
    _events.setStreamHandler([](const EncodableValue&) { return std::optional<MethodError>(); },
                             [](const EncodableValue&) {});
    // Without a registry no texture is registered and no frame connection is made.
    if (_textures)
        _textureId = LumaretTextureRegistrarRegister(_textures);
    _player.setAudioOutput(&_output);
    _player.setVideoSink(&_sink);

    // Frames arrive on the decoder's thread; converting them there keeps the UI thread free. The
    // lambda holds only plain values: the registry drops frames for a texture that is gone.
    const LumaretTextureRegistrarRef registrar = _textures;
    const int64_t texture = _textureId;
    if (registrar) {
        // DirectConnection runs the lambda on the thread that emits the frame instead of queuing
        // it to the session's thread.
        connect(
            &_sink, &QVideoSink::videoFrameChanged, &_sink,
            [registrar, texture](const QVideoFrame& frame) {
                if (!frame.isValid())
                    return;
                QImage image = frame.toImage();
                if (image.isNull())
                    return;
                // The registry gets ARGB32 pixels with the image's own stride, so padded rows pass
                // through as they are.
                if (image.format() != QImage::Format_ARGB32)
                    image = image.convertToFormat(QImage::Format_ARGB32);
                LumaretTextureUpdate(registrar, texture, image.constBits(), image.width(), image.height(),
                                     static_cast<int>(image.bytesPerLine()));
            },
            Qt::DirectConnection);
    }
    _loadLimit.setSingleShot(true);
    _loadLimit.setInterval(kLoadLimitMs);
    // If neither a load nor an error arrives within kLoadLimitMs, the pending initialize calls
    // fail instead of waiting indefinitely.
    connect(&_loadLimit, &QTimer::timeout, this, [this] {
        if (!_loaded)
            fail(QStringLiteral("the decoder gave no answer for the file"));
    });
    connect(&_player, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayerSession::onStatus);
    connect(&_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { fail(text); });
    // Each playback state change is reported as playing true or false, so paused and stopped both
    // send false.
    connect(&_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        sendEvent({{key(video_player::kEventKey), key(video_player::kEventPlaying)},
                   {key(video_player::kValueKey), EncodableValue(state == QMediaPlayer::PlayingState)}});
    });
    connect(&_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        sendEvent({{key(video_player::kEventKey), key(video_player::kEventPosition)},
                   {key(video_player::kValueKey), EncodableValue(static_cast<int64_t>(position))}});
    });
    connect(&_player, &QMediaPlayer::bufferProgressChanged, this, [this](float progress) {
        sendEvent({{key(video_player::kEventKey), key(video_player::kEventBuffered)},
                   {key(video_player::kValueKey), EncodableValue(static_cast<double>(progress))}});
    });
}

namespace {
// A paused decoder settles within a few event-loop turns; destroying it then costs ~10 ms.
constexpr qint64 kPauseSettleMs = 100;
} // namespace

// Disconnecting first keeps the player's signals from reaching handlers on a half-destroyed
// session.
VideoPlayerSession::~VideoPlayerSession() {
    _player.disconnect(this);
    _sink.disconnect(this);
    // Stopping first ends the decoder's frames before the sink goes. A decoder that refused the
    // file has no frames to end, and stopping it waits a full second for a state it never
    // reaches.
    if (!_failed)
        _player.stop();
    // After the sink is detached, all its connections are dropped, including the frame lambda, so
    // no frame is pushed once the texture is unregistered below.
    _player.setVideoSink(nullptr);
    _sink.disconnect();
    // Any initialize still waiting gets an error rather than no reply.
    for (const MethodResult& result : _pendingInitialize)
        result.error(video_player::kErrorInitialize, "the player was disposed");
    if (_textures && _textureId)
        LumaretTextureRegistrarUnregister(_textures, _textureId);
}

// Each call's reply is queued first, so several initialize calls during one load are all answered
// together.
void VideoPlayerSession::initialize(const MethodResult& result) {
    if (_failed) {
        result.error(video_player::kErrorInitialize, _failure.toStdString());
        return;
    }
    _pendingInitialize.push_back(result);
    // After a load, later initialize calls are answered at once from the player's current state.
    if (_loaded) {
        answerInitialized();
        return;
    }
    // Loading starts only once; later calls just wait in the queue.
    if (_started)
        return;
    _started = true;
    // A missing or non-regular file fails at once without touching the decoder, so _failed is set
    // and the destructor skips stop.
    if (!QFileInfo(_path).isFile()) {
        fail(QStringLiteral("no such file: ") + _path);
        return;
    }
    _loadLimit.start();
    _player.setSource(QUrl::fromLocalFile(_path));
}

void VideoPlayerSession::onStatus(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        // Both loaded and buffered statuses can arrive, and the flags let only the first one
        // answer, never after a failure.
        if (!_loaded && !_failed) {
            // A file whose every track the decoder refused loads as a clip of nothing at all.
            if (!_player.hasVideo() && !_player.hasAudio()) {
                fail(QStringLiteral("the file has no playable track"));
                break;
            }
            _loaded = true;
            _loadLimit.stop();
            answerInitialized();
        }
        break;
    case QMediaPlayer::EndOfMedia:
        // play and seekTo clear _endReported, so completed is sent once per run to the end.
        if (!_endReported) {
            _endReported = true;
            // A final position goes out first, taken as the larger of duration and position. For
            // example, duration 9980 and position 10012 report 10012.
            sendEvent(
                {{key(video_player::kEventKey), key(video_player::kEventPosition)},
                 {key(video_player::kValueKey),
                  EncodableValue(static_cast<int64_t>(std::max(_player.duration(), _player.position())))}});
            sendEvent({{key(video_player::kEventKey), key(video_player::kEventCompleted)}});
        }
        break;
    // Falls back to a fixed message when the player gives no error text.
    case QMediaPlayer::InvalidMedia:
        fail(_player.errorString().isEmpty() ? QStringLiteral("the file cannot be played")
                                             : _player.errorString());
        break;
    default:
        break;
    }
}

void VideoPlayerSession::answerInitialized() {
    // The sink is not asked: it locks against the decoder thread that fills it. The frames
    // themselves tell the size once they come.
    const QSize size = _player.metaData().value(QMediaMetaData::Resolution).toSize();
    EncodableMap answer{
        {key(video_player::kKeyDuration), EncodableValue(static_cast<int64_t>(_player.duration()))},
        {key(video_player::kKeyWidth), EncodableValue(static_cast<int32_t>(size.width()))},
        {key(video_player::kKeyHeight), EncodableValue(static_cast<int32_t>(size.height()))},
        {key(video_player::kKeyHasPicture), EncodableValue(_player.hasVideo())},
    };
    // std::exchange empties the queue before replying, so each reply is sent once and new calls
    // start a fresh queue.
    for (const MethodResult& result : std::exchange(_pendingInitialize, {}))
        result.success(EncodableValue(answer));
}

void VideoPlayerSession::fail(const QString& message) {
    // Only the first failure counts, and its message is kept for later initialize calls.
    if (_failed)
        return;
    _failed = true;
    _failure = message;
    _loadLimit.stop();
    for (const MethodResult& result : std::exchange(_pendingInitialize, {}))
        result.error(video_player::kErrorInitialize, message.toStdString());
    sendEvent({{key(video_player::kEventKey), key(video_player::kEventError)},
               {key(video_player::kMessageKey), EncodableValue(message.toStdString())}});
}

void VideoPlayerSession::retire() {
    // Dropping the player's connections to this session stops its events and callbacks while it
    // retires.
    _player.disconnect(this);
    _loadLimit.stop();
    // Only a playing player is paused and timed; otherwise _pausedAt stays invalid and
    // readyToDestroy is true at once.
    if (_player.playbackState() == QMediaPlayer::PlayingState) {
        _player.pause();
        _pausedAt.start();
    }
}

bool VideoPlayerSession::readyToDestroy() const {
    // True when no pause was started, or when kPauseSettleMs have passed since it was.
    return !_pausedAt.isValid() || _pausedAt.elapsed() >= kPauseSettleMs;
}

void VideoPlayerSession::play() {
    if (_failed)
        return;
    // After the end was reported, play rewinds to 0 first.
    if (_endReported) {
        // Playing a finished video starts it again, as a play button does.
        _endReported = false;
        _player.setPosition(0);
    }
    _player.play();
}

void VideoPlayerSession::pause() {
    // Pausing a decoder that refused the file makes it try to load it again.
    if (_failed)
        return;
    _player.pause();
}

void VideoPlayerSession::seekTo(qint64 positionMs) {
    // Seeking clears the end flag, so reaching the end again reports completed again; negative
    // positions become 0.
    _endReported = false;
    _player.setPosition(std::max<qint64>(0, positionMs));
}

void VideoPlayerSession::setVolume(double volume) {
    // Volume is clamped, so 1.4 plays at 1.0 and -1 is silent.
    _output.setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
}

void VideoPlayerSession::setLooping(bool looping) {
    // Looping repeats without limit, and false plays once.
    _player.setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

void VideoPlayerSession::sendEvent(EncodableMap event) {
    // Each event map is sent as a success value on this player's event channel.
    _events.success(EncodableValue(std::move(event)));
}

} // namespace lumaret
