/*
 * Routes audio player channel calls to sessions kept in a map by id. Create builds a session under
 * the next id; every other known method first needs an integer playerId that names a live session,
 * then acts on it. Release removes the session from the map, and destroying it stops its playback.
 * Each path answers on the result exactly once before returning.
 */
#include "audio_player_handler.h"

#include "audio_player_session.h"
#include "lumaret/plugins/audio_player_channel.h"

#include <plugin/method_arguments.h>

#include <QString>

#include <optional>

namespace lumaret {

namespace {

// Qt Multimedia on this platform plays through GStreamer unless the user chose otherwise.
void preferGStreamer() {
    // An unset or empty variable selects GStreamer; any value the user set is kept as it is.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

} // namespace

AudioPlayerHandler::AudioPlayerHandler(LumaretMessengerRef messenger) : _messenger(messenger) {
    // Runs before this handler builds any session, so players made afterwards see the choice.
    preferGStreamer();
}

AudioPlayerHandler::~AudioPlayerHandler() = default;

void AudioPlayerHandler::handle(const MethodCall& call, const MethodResult& result) {
    const std::string& method = call.method;
    if (method == audio_player::kCreate) {
        // Ids start at 1 and only grow, so a released id is never handed out again by this
        // handler.
        const long long id = _nextId++;
        _players.emplace(id, std::make_unique<AudioPlayerSession>(_messenger, id));
        result.success(EncodableValue(static_cast<int64_t>(id)));
        return;
    }
    const bool known = method == audio_player::kPlay || method == audio_player::kPause ||
                       method == audio_player::kResume || method == audio_player::kStop ||
                       method == audio_player::kRelease || method == audio_player::kSetAudioContext;
    // Unknown methods are turned away before the playerId check, so they get not-implemented even
    // without arguments.
    if (!known) {
        result.notImplemented();
        return;
    }
    const std::optional<long long> id =
        MethodArguments::integer(MethodArguments::argument(call, audio_player::kArgPlayerId));
    if (!id) {
        result.error(audio_player::kErrorBadArguments, "missing or invalid argument: playerId");
        return;
    }
    auto it = _players.find(*id);
    if (it == _players.end()) {
        // Releasing twice is harmless; anything else on a released player is the caller's fault.
        if (method == audio_player::kRelease)
            result.success();
        else
            result.error(audio_player::kErrorUnknownPlayer, "no audio player " + std::to_string(*id));
        return;
    }
    AudioPlayerSession& session = *it->second;
    if (method == audio_player::kPlay) {
        const auto* path = MethodArguments::argument(call, audio_player::kArgPath);
        const auto* text = path ? path->getIf<std::string>() : nullptr;
        if (!text || text->empty()) {
            result.error(audio_player::kErrorBadArguments, "missing or invalid argument: path");
            return;
        }
        // A missing or non-integer token becomes 0.
        const long long token =
            MethodArguments::integer(MethodArguments::argument(call, audio_player::kArgPlayToken))
                .value_or(0);
        QString error;
        // A false return carries its reason in error, which goes back as not available.
        if (!session.play(QString::fromStdString(*text), token, &error)) {
            result.error(audio_player::kErrorNotAvailable, error.toStdString());
            return;
        }
    } else if (method == audio_player::kPause) {
        session.pause();
    } else if (method == audio_player::kResume) {
        session.resume();
    } else if (method == audio_player::kStop) {
        session.stop();
    } else if (method == audio_player::kRelease) {
        // Erasing destroys the session, which silences its events and stops its playback.
        _players.erase(it);
    }
    // The audio context (mixing, focus, keeping the device awake) is a mobile notion: accepted,
    // nothing to set on the desktop.
    result.success();
}

} // namespace lumaret
