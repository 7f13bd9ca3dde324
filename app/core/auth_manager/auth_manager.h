#pragma once

#include "core/auth_manager/sign_out_gate.h"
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
    // stops the sequence and reaches the caller. The steps after the first belong to the session
    // this sign-out ended: once another session began (a sign-in, or a later sign-out), the rest
    // is skipped, and what the new session stored stays.
    QCoro::Task<> logout();
    // Completes once no sign-out runs. A sign-in awaits it before it stores its tokens.
    QCoro::Task<> signOutFinished();
    bool isSigningOut() const { return !_signOuts->isOpen(); }

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::shared_ptr<SignOutGate> _signOuts = std::make_shared<SignOutGate>();
};

} // namespace lumaret
