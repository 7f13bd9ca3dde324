#pragma once

#include "core/storage/preferences_store.h"
#include "core/storage/secure_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lumaret {

// The app's preferences (language, login flag, the stored profile, service base URLs, the video
// autoplay switch) and the access and refresh tokens, whose values live in the secure store with
// copies in memory. Reads answer at once from the loaded copy; writes complete when the store
// took the value and throw (PreferencesError, or the secure store's error) when it did not.
class AppPrefs {
public:
    // Opens the preferences, loads the token copies (moving tokens an earlier version left in the
    // preferences into the secure store), registers the instance in the Registry (which owns it)
    // and returns it.
    static QCoro::Task<AppPrefs*> init();
    static QCoro::Task<AppPrefs*> init(std::unique_ptr<PreferencesStore> store,
                                       std::shared_ptr<SecureStore> secure);

    AppPrefs(std::unique_ptr<PreferencesStore> store, std::shared_ptr<SecureStore> secure);
    ~AppPrefs();
    AppPrefs(const AppPrefs&) = delete;
    AppPrefs& operator=(const AppPrefs&) = delete;

    QString language() const;
    QCoro::Task<> setLanguage(QString language);
    QCoro::Task<> setLoggedIn();
    std::optional<QString> userJson() const;
    QCoro::Task<> saveUser(QString json);
    std::optional<QString> baseUrlLumaret() const;
    // Stores each non-empty value under its key, in the order of the arguments; an absent or empty
    // value leaves the stored one as it is.
    QCoro::Task<> updateBaseUrls(std::optional<QString> lumaret, std::optional<QString> vorentix,
                                 std::optional<QString> quillon, std::optional<QString> tarvex,
                                 std::optional<QString> skelvar);
    std::optional<bool> isVideoAutoplayEnabled() const;
    QCoro::Task<> setIsVideoAutoplayEnabled(bool enabled);
    // "epub_cfi_" + the book code: a reading position in a free EPUB ("" when absent).
    QString epubCfi(const QString& bookCode) const;

    // Token accessors: the in-memory copies, kept in step with the secure store.
    std::optional<QString> token() const { return _token; }
    std::optional<QString> refreshToken() const { return _refreshToken; }
    QCoro::Task<> setToken(QString token);
    QCoro::Task<> setRefreshToken(QString token);

    // The session now (ApiSession::sessionId): a fresh number when the preferences open, at every
    // sign-in (beginSession) and at every sign-out (clearAuth).
    quint64 sessionId() const { return _sessionId; }
    // A sign-in is about to store its tokens: requests of the session before it are no longer
    // its own.
    void beginSession();
    // After a sign-in has stored its tokens: the sign-out recorded before no longer holds.
    QCoro::Task<> clearSignedOut();
    // Whether the last session was signed out and no sign-in has followed.
    bool isSignedOut() const;

    // Signs the stored session out of the preferences: ends the session and forgets the token
    // copies at once, records the sign-out (so that it holds even when the secure store cannot
    // delete the tokens now), then removes "auth_token", "refresh_token", "is_logged_in" and
    // "user_data", in this order. The secure keys are the secure-key storage's to delete.
    QCoro::Task<> clearAuth();

    PreferencesStore& store() { return *_store; }

private:
    QCoro::Task<> loadTokens();
    QCoro::Task<> forgetEndedSession();
    QCoro::Task<std::optional<QString>> readSecureToken(QString key);
    QCoro::Task<> migrateLegacyToken(QString preferenceKey, QString secureKey, std::optional<QString>& copy);

    std::unique_ptr<PreferencesStore> _store;
    std::shared_ptr<SecureStore> _secure;
    std::optional<QString> _token;
    std::optional<QString> _refreshToken;
    quint64 _sessionId;
};

} // namespace lumaret
