#pragma once

#include "core/api/api_answer.h"
#include "core/api/api_error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class ClaimBookProvider;

// The claim dialog's calls as its controller makes them: each returns the provider's answer
// unchanged and lets its ApiError through.
class ClaimBookRepository {
public:
    // Over a new ClaimBookProvider.
    ClaimBookRepository();
    // Takes ownership of the provider.
    explicit ClaimBookRepository(std::unique_ptr<ClaimBookProvider> provider);
    ~ClaimBookRepository();
    ClaimBookRepository(const ClaimBookRepository&) = delete;
    ClaimBookRepository& operator=(const ClaimBookRepository&) = delete;

    QCoro::Task<ApiAnswer> lookUpOrder(const QString& code) const;
    QCoro::Task<ApiAnswer> claimFreeCode(const QString& code) const;

private:
    std::unique_ptr<ClaimBookProvider> _provider;
};

} // namespace lumaret
