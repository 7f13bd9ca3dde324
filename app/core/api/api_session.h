#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumaret {

// The session as the HTTP set-up sees it: the stored access and refresh tokens (read at the time
// of each request) and the sign-out. The instance answers from AppPrefs and AuthManager; tests of
// the HTTP set-up install a stand-in so they need no secure store.
class ApiSession {
public:
    virtual ~ApiSession() = default;

    virtual std::optional<QString> token() const;
    virtual std::optional<QString> refreshToken() const;
    virtual QCoro::Task<> setToken(QString token);
    virtual QCoro::Task<> setRefreshToken(QString token);
    // Starts the logout sequence without waiting for it (its failure goes to the uncaught-error hook).
    virtual void startLogout();

    static ApiSession& instance();
    // Installs a session (not owned); nullptr restores the one over AppPrefs and AuthManager.
    static void setInstance(ApiSession* session);
};

} // namespace lumaret
