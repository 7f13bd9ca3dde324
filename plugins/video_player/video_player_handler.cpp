/*
 * Routes video player channel calls to per-player sessions, keyed by an id counting up from 1.
 * create builds a session and returns its id and texture id. Every other known method needs a
 * playerId that maps to a live session, and answers through the MethodResult passed in. Dispose
 * removes the session from the map at once, but a session that was playing is parked in a retiring
 * list, which a 20 ms timer drains once each pause has settled. A process-wide warm-up on a worker
 * thread preloads the media framework, and create waits for it while it still runs.
 */
#include "video_player_handler.h"

#include "lumaret/plugins/video_player_channel.h"
#include "video_player_session.h"

#include <plugin/method_arguments.h>

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QString>
#include <QThreadPool>
#include <QVideoSink>

#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace lumaret {

namespace {

void badArgument(const MethodResult& result, const char* name) {
    result.error(video_player::kErrorBadArguments, std::string("missing or invalid argument: ") + name);
}

// Done once the warm-up player is gone (invalid when none was started).
std::shared_future<void>& warmUp() {
    // A function-local static, so the future exists before first use; it stays
    // default-constructed, with valid() false, until warmUpDecoders runs.
    static std::shared_future<void> done;
    return done;
}

// Qt Multimedia on this platform plays through GStreamer unless the user chose otherwise.
void preferGStreamer() {
    // An existing QT_MEDIA_BACKEND value is left alone; this runs before any player is built, both
    // in the constructor and in the warm-up.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

} // namespace

VideoPlayerHandler::VideoPlayerHandler(LumaretMessengerRef messenger, LumaretTextureRegistrarRef textures)
    : _messenger(messenger), _textures(textures) {
    preferGStreamer();
    // While running, the timer checks the retiring players every 20 ms; only dispose starts it,
    // and reap stops it when the list empties.
    _reaper.setInterval(20);
    QObject::connect(&_reaper, &QTimer::timeout, &_reaper, [this] { reap(); });
}

VideoPlayerHandler::~VideoPlayerHandler() = default;

void VideoPlayerHandler::warmUpDecoders() {
    preferGStreamer();
    // call_once makes repeated calls, from any thread, start only one warm-up.
    static std::once_flag once;
    std::call_once(once, [] {
        auto finished = std::make_shared<std::promise<void>>();
        // The shared future is published before the worker is queued, so a create that runs
        // afterwards sees a valid future and waits.
        warmUp() = finished->get_future().share();
        QThreadPool::globalInstance()->start([finished] {
            {
                QMediaPlayer player;
                QAudioOutput output;
                QVideoSink sink;
                player.setAudioOutput(&output);
                player.setVideoSink(&sink);
            }
            finished->set_value();
        });
    });
}

void VideoPlayerHandler::reap() {
    // Only sessions whose pause has settled are destroyed; the rest wait for a later tick.
    std::erase_if(_retiring, [](const std::unique_ptr<VideoPlayerSession>& session) {
        return session->readyToDestroy();
    });
    if (_retiring.empty())
        _reaper.stop();
}

void VideoPlayerHandler::handle(const MethodCall& call, const MethodResult& result) {
    const std::string& method = call.method;
    if (method == video_player::kCreate) {
        const auto* path = MethodArguments::argument(call, video_player::kArgPath);
        const auto* text = path ? path->getIf<std::string>() : nullptr;
        if (!text || text->empty()) {
            badArgument(result, video_player::kArgPath);
            return;
        }
        // A player made while the warm-up still runs would share the framework's first probe
        // with it; it waits for the probe instead, which the UI thread would have paid anyway.
        if (warmUp().valid())
            warmUp().wait();
        // Ids are never reused within a handler, so a late call naming a disposed id finds nothing
        // rather than a newer player.
        const long long id = _nextId++;
        auto session =
            std::make_unique<VideoPlayerSession>(_messenger, _textures, id, QString::fromStdString(*text));
        const int64_t texture = session->textureId();
        // The texture id is read before the session is moved into the map.
        _players.emplace(id, std::move(session));
        result.success(EncodableValue(EncodableMap{
            {EncodableValue(video_player::kArgPlayerId), EncodableValue(static_cast<int64_t>(id))},
            {EncodableValue(video_player::kKeyTextureId), EncodableValue(texture)},
        }));
        return;
    }
    // Known methods are checked before the playerId, so an unknown method answers not-implemented
    // even without arguments.
    const bool known = method == video_player::kInitialize || method == video_player::kPlay ||
                       method == video_player::kPause || method == video_player::kSeekTo ||
                       method == video_player::kSetVolume || method == video_player::kSetLooping ||
                       method == video_player::kPosition || method == video_player::kDispose;
    if (!known) {
        result.notImplemented();
        return;
    }
    const std::optional<long long> id =
        MethodArguments::integer(MethodArguments::argument(call, video_player::kArgPlayerId));
    if (!id) {
        badArgument(result, video_player::kArgPlayerId);
        return;
    }
    auto it = _players.find(*id);
    if (it == _players.end()) {
        // Disposing twice is harmless; anything else on a disposed player is the caller's fault.
        if (method == video_player::kDispose)
            result.success();
        else
            result.error(video_player::kErrorUnknownPlayer, "no video player " + std::to_string(*id));
        return;
    }
    VideoPlayerSession& session = *it->second;
    // initialize answers later from the session, so it returns here without the shared success
    // reply at the end.
    if (method == video_player::kInitialize) {
        session.initialize(result);
        return;
    }
    if (method == video_player::kPosition) {
        // position replies with a value, so it too returns early.
        result.success(EncodableValue(static_cast<int64_t>(session.position())));
        return;
    }
    if (method == video_player::kPlay) {
        session.play();
    } else if (method == video_player::kPause) {
        session.pause();
    } else if (method == video_player::kSeekTo) {
        const std::optional<double> position =
            MethodArguments::number(MethodArguments::argument(call, video_player::kArgPosition));
        if (!position) {
            badArgument(result, video_player::kArgPosition);
            return;
        }
        // Fractional milliseconds are truncated, so 1500.9 seeks to 1500; the session clamps
        // negative values to 0.
        session.seekTo(static_cast<qint64>(*position));
    } else if (method == video_player::kSetVolume) {
        const std::optional<double> volume =
            MethodArguments::number(MethodArguments::argument(call, video_player::kArgVolume));
        if (!volume) {
            badArgument(result, video_player::kArgVolume);
            return;
        }
        session.setVolume(*volume);
    } else if (method == video_player::kSetLooping) {
        const auto* looping = MethodArguments::argument(call, video_player::kArgLooping);
        if (!looping || !looping->holds<bool>()) {
            badArgument(result, video_player::kArgLooping);
            return;
        }
        session.setLooping(*looping->getIf<bool>());
    } else if (method == video_player::kDispose) {
        // The caller is answered at once; a playing decoder is destroyed once its pause settled.
        std::unique_ptr<VideoPlayerSession> released = std::move(it->second);
        // The entry is erased before retire, so any later call on this id takes the unknown-player
        // path above.
        _players.erase(it);
        released->retire();
        // A session that was not playing has no pause to settle and is destroyed at once.
        if (released->readyToDestroy()) {
            released.reset();
        } else {
            _retiring.push_back(std::move(released));
            if (!_reaper.isActive())
                _reaper.start();
        }
    }
    // Reached by play, pause, seekTo, setVolume, setLooping and dispose once their arguments have
    // passed.
    result.success();
}

} // namespace lumaret
