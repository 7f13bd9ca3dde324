#pragma once

#include <string>

// The video player plug-in's channel. Frames go through the engine's texture registry under the
// player's texture id; every player reports {"event": ...} maps on an event channel of its own,
// named kEventsPrefix + its id.
namespace lumaret::video_player {

inline constexpr const char* kChannel = "com.lumaret/video_player";
// {path} -> {playerId, textureId}: a player for a local file; nothing is read yet.
inline constexpr const char* kCreate = "create";
// {playerId} -> {duration: ms, width, height (0 when not known yet), hasPicture: bool}: answered
// once the file is loaded, or the error kErrorInitialize when it cannot be played (also when it
// holds neither a picture nor a sound the decoder can play).
inline constexpr const char* kInitialize = "initialize";
inline constexpr const char* kPlay = "play";             // {playerId} -> null
inline constexpr const char* kPause = "pause";           // {playerId} -> null
inline constexpr const char* kSeekTo = "seekTo";         // {playerId, position: ms} -> null
inline constexpr const char* kSetVolume = "setVolume";   // {playerId, volume: 0..1} -> null
inline constexpr const char* kSetLooping = "setLooping"; // {playerId, looping: bool} -> null
inline constexpr const char* kPosition = "position";     // {playerId} -> ms
inline constexpr const char* kDispose = "dispose";       // {playerId} -> null
inline constexpr const char* kArgPlayerId = "playerId";
inline constexpr const char* kArgPath = "path";
inline constexpr const char* kArgPosition = "position";
inline constexpr const char* kArgVolume = "volume";
inline constexpr const char* kArgLooping = "looping";
inline constexpr const char* kKeyTextureId = "textureId";
inline constexpr const char* kKeyDuration = "duration";
inline constexpr const char* kKeyWidth = "width";
inline constexpr const char* kKeyHeight = "height";
inline constexpr const char* kKeyHasPicture = "hasPicture";

inline constexpr const char* kEventsPrefix = "com.lumaret/video_player/events/";
inline constexpr const char* kEventKey = "event";
// {"event": "playing", "value": bool}
inline constexpr const char* kEventPlaying = "playing";
// {"event": "position", "value": ms}: while playing, a few times a second, and after a seek.
inline constexpr const char* kEventPosition = "position";
// {"event": "buffered", "value": 0..1}
inline constexpr const char* kEventBuffered = "buffered";
// {"event": "completed"}: the video played to its end.
inline constexpr const char* kEventCompleted = "completed";
// {"event": "error", "message": text}
inline constexpr const char* kEventError = "error";
inline constexpr const char* kValueKey = "value";
inline constexpr const char* kMessageKey = "message";

inline constexpr const char* kErrorNotAvailable = "not_available";
inline constexpr const char* kErrorBadArguments = "bad_arguments";
inline constexpr const char* kErrorUnknownPlayer = "unknown_player";
inline constexpr const char* kErrorInitialize = "initialize_failed";

inline std::string eventChannelName(long long playerId) {
    return std::string(kEventsPrefix) + std::to_string(playerId);
}

} // namespace lumaret::video_player
