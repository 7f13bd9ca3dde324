#pragma once

#include "platform/registry/seam.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumaret {

// The session as the HTTP set-up sees it: the stored access and refresh tokens (read at the time
// of each request) and the sign-out; ApiSession::current(). The process default answers from the
// registered AppPrefs and AuthManager (and holds nothing itself, so it serves before start-up has
// registered them and after a test dropped them); tests of the HTTP set-up put a stand-in in place
// (ScopedOverride<ApiSession>) so they need no secure store.
class ApiSession : public Seam<ApiSession> {
public:
    virtual ~ApiSession() = default;

    virtual std::optional<QString> token() const;
    virtual std::optional<QString> refreshToken() const;
    virtual QCoro::Task<> setToken(QString token);
    virtual QCoro::Task<> setRefreshToken(QString token);
    // The session now: a new number at every sign-in and every sign-out. A request remembers the
    // one it was sent in, and what it brings back (a renewed token, a repeat, a sign-out) counts
    // only while that session lasts.
    virtual quint64 sessionId() const;
    // Starts the logout sequence without waiting for it (its failure goes to the uncaught-error hook).
    virtual void startLogout();

private:
    friend class Seam<ApiSession>;
    static ApiSession& processDefault();
};

} // namespace lumaret
