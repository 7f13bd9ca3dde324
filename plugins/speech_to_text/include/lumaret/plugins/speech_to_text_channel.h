#pragma once

// The speech-to-text plug-in's channel.
namespace lumaret::speech_to_text {

inline constexpr const char* kChannel = "com.lumaret/speech_to_text";
// {} -> bool: whether recognition is available.
inline constexpr const char* kInitialize = "initialize";
// {localeId?} -> null, or the error "not_available".
inline constexpr const char* kListen = "listen";
inline constexpr const char* kStop = "stop";     // {} -> null
inline constexpr const char* kCancel = "cancel"; // {} -> null
inline constexpr const char* kErrorNotAvailable = "not_available";

} // namespace lumaret::speech_to_text
