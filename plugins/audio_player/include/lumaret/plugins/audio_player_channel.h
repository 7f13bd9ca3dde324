#pragma once

#include <string>

// The audio player plug-in's channel. Every player has an event channel of its own, named
// kEventsPrefix + its id, on which it reports {"event": ...} maps.
namespace lumaret::audio_player {

inline constexpr const char* kChannel = "com.lumaret/audio_player";
inline constexpr const char* kCreate = "create";                   // {} -> int64 player id
inline constexpr const char* kPlay = "play";                       // {playerId, path, playToken} -> null
inline constexpr const char* kPause = "pause";                     // {playerId} -> null
inline constexpr const char* kResume = "resume";                   // {playerId} -> null
inline constexpr const char* kStop = "stop";                       // {playerId} -> null
inline constexpr const char* kRelease = "release";                 // {playerId} -> null
inline constexpr const char* kSetAudioContext = "setAudioContext"; // {playerId, ...} -> null
inline constexpr const char* kArgPlayerId = "playerId";
inline constexpr const char* kArgPath = "path";
// A number the caller picks for each play; the play's own events carry it back, so the end of a
// stopped play is never taken for the end of the next one.
inline constexpr const char* kArgPlayToken = "playToken";

inline constexpr const char* kEventsPrefix = "com.lumaret/audio_player/events/";
inline constexpr const char* kEventKey = "event";
// {"event": "state", "state": "playing" | "paused" | "stopped" | "completed"}
inline constexpr const char* kEventState = "state";
inline constexpr const char* kStateKey = "state";
// {"event": "completed"}: the source played to its end.
inline constexpr const char* kEventCompleted = "completed";
// {"event": "duration", "value": ms}
inline constexpr const char* kEventDuration = "duration";
// {"event": "error", "message": text}: the source cannot be played.
inline constexpr const char* kEventError = "error";
inline constexpr const char* kValueKey = "value";
inline constexpr const char* kMessageKey = "message";

inline constexpr const char* kErrorNotAvailable = "not_available";
inline constexpr const char* kErrorBadArguments = "bad_arguments";
inline constexpr const char* kErrorUnknownPlayer = "unknown_player";

inline std::string eventChannelName(long long playerId) {
    return std::string(kEventsPrefix) + std::to_string(playerId);
}

} // namespace lumaret::audio_player
