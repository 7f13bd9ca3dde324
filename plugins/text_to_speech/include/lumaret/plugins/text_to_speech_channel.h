/*
 * Names the text-to-speech channel, its six methods, their argument keys and the two error codes
 * the handler returns.
 */
#pragma once

// The text-to-speech plug-in's channel.
namespace lumaret::text_to_speech {

inline constexpr const char* kChannel = "com.lumaret/text_to_speech";
inline constexpr const char* kIsAvailable = "isAvailable"; // {} -> bool
inline constexpr const char* kSpeak = "speak";             // {text} -> null
inline constexpr const char* kStop = "stop";               // {} -> null
inline constexpr const char* kSetLanguage = "setLanguage"; // {language: "th" | "en-US" ...} -> null
// The handler clamps a rate outside -1..1 rather than refusing it.
inline constexpr const char* kSetRate = "setRate";         // {rate: -1.0 .. 1.0} -> null
// The handler also clamps volume, so 1.5 plays at 1.0.
inline constexpr const char* kSetVolume = "setVolume";     // {volume: 0.0 .. 1.0} -> null
inline constexpr const char* kArgText = "text";
inline constexpr const char* kArgLanguage = "language";
inline constexpr const char* kArgRate = "rate";
inline constexpr const char* kArgVolume = "volume";
// Returned when no speech engine exists or the engine is in its error state.
inline constexpr const char* kErrorNotAvailable = "not_available";
inline constexpr const char* kErrorBadArguments = "bad_arguments";

} // namespace lumaret::text_to_speech
