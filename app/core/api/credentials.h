#pragma once

namespace lumaret {

// What a request of a provider carries of the session, and whether an expired session is renewed
// for it. Only ApiInterceptors acts on it; providers pick one per call.
enum class Credentials {
    // "Authorization: Bearer <token>" while a token is stored, no header otherwise; a 401 renews
    // the token once.
    StoredToken,
    // Always the header: "Bearer <token>", or "Bearer " alone while none is stored; a 401 renews
    // the token once.
    Bearer,
    // The header as Bearer, but a 401 is the caller's own answer: no renewal, no sign-out.
    BearerWithoutRenewal,
    // No header at all and no renewal: calls made for somebody who is not signed in.
    None,
};

} // namespace lumaret
