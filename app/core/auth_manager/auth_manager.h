#pragma once

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

// Knows whether a session was stored when the app started, and signs the user out.
class AuthManager : public Controller {
public:
    AuthManager();
    ~AuthManager() override;

    Rx<bool> isLoggedState{false};

    // Runs checkLoginStatus and returns this.
    QCoro::Task<AuthManager*> init();
    // Signed in when the registered AppPrefs holds a non-empty access token.
    void checkLoginStatus();
    bool isLogged() const { return isLoggedState.value(); }

    // In order, each awaited: the session ends and the preferences forget it and record the
    // sign-out; the secure keys are deleted (a locked store that keeps them does not stop the
    // sign-out: the next start deletes them instead of signing in); isLoggedState becomes false; the
    // crash-report user identifier and the analytics user id are cleared and "logout" is logged (skipped
    // while those services are inactive); the whole navigation stack is replaced by "/login". A failing step
    // stops the sequence and reaches the caller.
    QCoro::Task<> logout();

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace lumaret
