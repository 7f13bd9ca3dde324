#pragma once

// The URL launcher plug-in's channel.
namespace lumaret::url_launcher {

inline constexpr const char* kChannel = "com.lumaret/url_launcher";
// {url} -> bool: whether this desktop can open the address.
inline constexpr const char* kCanLaunch = "canLaunch";
// {url, mode} -> bool: opened. mode "externalApplication" or "platformDefault" (both open the
// system's handler on the desktop).
inline constexpr const char* kLaunch = "launch";
inline constexpr const char* kArgUrl = "url";
inline constexpr const char* kArgMode = "mode";

} // namespace lumaret::url_launcher
