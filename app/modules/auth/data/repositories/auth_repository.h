#pragma once

#include "core/api/api_answer.h"
#include "core/api/api_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class AuthApiProvider;

// The account calls as the screens make them. Every call returns the provider's answer unchanged
// and lets its ApiError through; the session's token is attached by the HTTP set-up, read at the
// time of each call.
class AuthRepository {
public:
    // Over a new AuthApiProvider.
    AuthRepository();
    // Takes ownership of the provider.
    explicit AuthRepository(std::unique_ptr<AuthApiProvider> provider);
    ~AuthRepository();
    AuthRepository(const AuthRepository&) = delete;
    AuthRepository& operator=(const AuthRepository&) = delete;

    QCoro::Task<ApiAnswer> login(const QString& username, const QString& password) const;
    // The signed-in account's profile (the sign-in stores its token before asking).
    QCoro::Task<ApiAnswer> getUserProfile() const;
    QCoro::Task<ApiAnswer> getShelfInfo() const;
    QCoro::Task<ApiAnswer> getBooksFromApi() const;
    // Only ever adds the book to the shelf.
    QCoro::Task<ApiAnswer> toggleShelf(const QString& productId) const;
    QCoro::Task<ApiAnswer> deleteAccount() const;

    QCoro::Task<ApiAnswer> registerUser(const QString& fullName, const QString& username,
                                        const QString& password, const QString& email,
                                        const QString& phone) const;
    QCoro::Task<ApiAnswer> requestPasswordReset(const QString& email) const;
    QCoro::Task<ApiAnswer> changePassword(const QString& oldPassword, const QString& newPassword) const;

    // How the service answered a deletion: done on 200 or 204 unless the body's "status" says
    // outright that it failed (false, "error", "fail", "failed", "failure"); on any other success
    // status only when it is "success". `message` is the body's "message" when refused.
    struct DeletionOutcome {
        bool done = false;
        QString message;
    };
    static DeletionOutcome deletionOutcome(const ApiAnswer& answer);

private:
    std::unique_ptr<AuthApiProvider> _provider;
};

} // namespace lumaret
