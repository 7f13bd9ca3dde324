#pragma once

// The connectivity plug-in's channel.
namespace lumaret::connectivity {

inline constexpr const char* kChannel = "com.lumaret/connectivity";
// {} -> bool: whether a network is there. A system that cannot tell counts as online, so that
// nothing is refused on a guess.
inline constexpr const char* kCheck = "check";
// {} -> text: "wifi", "ethernet", "mobile", "bluetooth", "none" or "unknown".
inline constexpr const char* kTransport = "transport";

} // namespace lumaret::connectivity
