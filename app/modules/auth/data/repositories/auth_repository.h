#pragma once

#include "modules/auth/data/providers/auth_api_provider.h"

#include <memory>

namespace lumaret {

// The account calls as the screens make them. Calls that need the session read the stored access
// token at the time of the call (the empty text when none is stored); every call returns the
// provider's answer unchanged and lets its failure through.
class AuthRepository {
public:
    explicit AuthRepository(std::unique_ptr<AuthApiProvider> provider = std::make_unique<AuthApiProvider>());

    AuthApiProvider& provider() { return *_provider; }

    QCoro::Task<HttpResponse> login(const QString& username, const QString& password) const;
    QCoro::Task<HttpResponse> getUserProfile(const QString& token) const;
    QCoro::Task<HttpResponse> getShelfInfo() const;
    QCoro::Task<HttpResponse> getBooksFromApi() const;
    // Only ever adds the book to the shelf.
    QCoro::Task<HttpResponse> toggleShelf(const QString& productId) const;
    QCoro::Task<HttpResponse> deleteAccount() const;

    // How the service answered a deletion: done on 200 or 204, otherwise when the body's
    // "status" is "success"; `message` is the body's "message" when refused.
    struct DeletionOutcome {
        bool done = false;
        QString message;
    };
    static DeletionOutcome deletionOutcome(const HttpResponse& response);

private:
    static QString storedToken();

    std::unique_ptr<AuthApiProvider> _provider;
};

} // namespace lumaret
