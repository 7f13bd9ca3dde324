#pragma once

// The localization plug-in's channel: the system's locale.
namespace lumaret::localization {

inline constexpr const char* kChannel = "com.lumaret/localization";
// {} -> text: the system locale as language and territory ("th-TH", "en-US").
inline constexpr const char* kGetSystemLocale = "getSystemLocale";
// {} -> list of text: the user's preferred UI languages, most preferred first.
inline constexpr const char* kGetPreferredLanguages = "getPreferredLanguages";

} // namespace lumaret::localization
