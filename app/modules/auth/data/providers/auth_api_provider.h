#pragma once

#include "core/api/api_provider.h"

#include <QString>

namespace lumaret {

// The account calls on the book service: the signed-in user's (sign-in, profile, shelf lists,
// add to shelf, deletion) and those made for somebody not signed in (registration, reset mail)
// or outside the renewal (the password change). Addresses are built from the main API base URL
// at the time of the call, except the registration's (see registerUser). Nothing is caught
// here: a failure reaches the caller as ApiError.
class AuthApiProvider : public ApiProvider {
public:
    AuthApiProvider();

    // POST the password-grant form with the browser user-agent, no kept-alive connection. Carries
    // a token still stored from before, as every provider call does.
    QCoro::Task<ApiAnswer> login(const QString& username, const QString& password) const;
    // The session's calls: "Authorization" always goes, "Bearer " alone while no token is stored.
    QCoro::Task<ApiAnswer> getUserProfile() const;
    QCoro::Task<ApiAnswer> getShelfInfo() const;
    QCoro::Task<ApiAnswer> getMyEbooks() const;
    // POST a one-item JSON array [{"productId": …}]: a number when the id is a decimal integer
    // (optional sign), else the text.
    QCoro::Task<ApiAnswer> addToShelf(const QString& productId) const;
    QCoro::Task<ApiAnswer> deleteAccount() const;

    // POST the new account (members f02, f03, f04, f05, phone, first_name, last_name, in the
    // order the service expects; the full name splits at its first blank) to the main API base
    // URL as it was when this provider was built. No session header, no renewal; 30 s time-outs.
    QCoro::Task<ApiAnswer> registerUser(const QString& fullName, const QString& username,
                                        const QString& password, const QString& email,
                                        const QString& phone) const;
    // GET the reset mail for the address (percent-encoded). No session header, no renewal.
    QCoro::Task<ApiAnswer> requestPasswordReset(const QString& email) const;
    // PUT {"oldPassword", "newPassword"} with the stored token; a 401 is the caller's answer.
    QCoro::Task<ApiAnswer> changePassword(const QString& oldPassword, const QString& newPassword) const;

private:
    QString _registrationBase;
};

} // namespace lumaret
