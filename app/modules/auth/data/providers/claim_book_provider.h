#pragma once

#include "core/api/api_provider.h"

#include <QString>

namespace lumaret {

// The calls of the claim-a-book dialog: the order look-up of a claim code and the claim of a free
// code. Both carry "Authorization" ("Bearer " alone while no token is stored) but never renew an
// expired token nor sign out: a refused session is the dialog's own failure ("ไม่มีรหัสนี้"), shown
// with the dialog open for another try.
class ClaimBookProvider : public ApiProvider {
public:
    // GET the user's orders of kind 2 with the order code `code` (percent-encoded).
    QCoro::Task<ApiAnswer> lookUpOrder(const QString& code) const;
    // POST {"code": code}.
    QCoro::Task<ApiAnswer> claimFreeCode(const QString& code) const;
};

} // namespace lumaret
