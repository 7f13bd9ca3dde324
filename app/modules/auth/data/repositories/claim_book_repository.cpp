/*
 * Passes the claim dialog's two calls straight to the owned ClaimBookProvider and returns its
 * tasks untouched. The destructor is defined here, where the provider type is complete, so the
 * unique_ptr can destroy it.
 */
#include "modules/auth/data/repositories/claim_book_repository.h"

#include "modules/auth/data/providers/claim_book_provider.h"

namespace lumaret {

ClaimBookRepository::ClaimBookRepository() : ClaimBookRepository(std::make_unique<ClaimBookProvider>()) {}

ClaimBookRepository::ClaimBookRepository(std::unique_ptr<ClaimBookProvider> provider)
    : _provider(std::move(provider)) {}

ClaimBookRepository::~ClaimBookRepository() = default;

QCoro::Task<ApiAnswer> ClaimBookRepository::lookUpOrder(const QString& code) const {
    return _provider->lookUpOrder(code);
}

QCoro::Task<ApiAnswer> ClaimBookRepository::claimFreeCode(const QString& code) const {
    return _provider->claimFreeCode(code);
}

} // namespace lumaret
