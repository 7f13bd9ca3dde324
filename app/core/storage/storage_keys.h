#pragma once

#include <QString>

// The names under which the app keeps its preferences and secrets. The file is the one list of
// them, so that nothing else spells a key.
namespace lumaret::storage_keys {

inline const QString kSelectedLanguage = QStringLiteral("selected_language");
inline const QString kIsLoggedIn = QStringLiteral("is_logged_in");
inline const QString kUserData = QStringLiteral("user_data");
inline const QString kBaseUrlLumaret = QStringLiteral("base_url_lumaret");
inline const QString kBaseUrlVorentix = QStringLiteral("base_url_vorentix");
inline const QString kBaseUrlQuillon = QStringLiteral("base_url_quillon");
inline const QString kBaseUrlTarvex = QStringLiteral("base_url_tarvex");
inline const QString kBaseUrlSkelvar = QStringLiteral("base_url_skelvar");
inline const QString kIsVideoAutoplayEnabled = QStringLiteral("is_video_autoplay_enabled");
inline const QString kCustomUniqueDeviceId = QStringLiteral("custom_unique_device_id");
inline const QString kEpubCfiPrefix = QStringLiteral("epub_cfi_");
// Set by every sign-out, removed by the next sign-in: while it is set, start-up never takes the
// tokens a locked secure store may still hold for a session the user ended.
inline const QString kSignedOut = QStringLiteral("signed_out");
// Earlier versions kept the tokens in the preferences; read once to move them.
inline const QString kLegacyAuthToken = QStringLiteral("auth_token");
inline const QString kLegacyRefreshToken = QStringLiteral("refresh_token");

// Secure-store keys.
inline const QString kSecureAuthToken = QStringLiteral("secure_auth_token");
inline const QString kSecureRefreshToken = QStringLiteral("secure_refresh_token");
inline const QString kSecureUserId = QStringLiteral("secure_user_id");

inline const QString kDefaultLanguage = QStringLiteral("th");

} // namespace lumaret::storage_keys
