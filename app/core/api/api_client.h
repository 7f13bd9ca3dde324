#pragma once

#include "platform/http/http_client.h"

#include <chrono>

namespace lumaret {

class ApiClient {
public:
    // No phase of a request waits longer than this without a byte, so a dead server ends in an
    // error the user sees instead of a spinner forever.
    static constexpr std::chrono::seconds kInactivityTimeout{60};
    // The largest JSON answer of the main API, the token refresh or the remote configuration:
    // a shelf of thousands of books is a few megabytes, an endless answer fails here.
    static constexpr qint64 kJsonAnswerLimit = 64 * 1024 * 1024;

    // The common set-up: the error-reporting HTTP integration, connections not kept alive, and
    // the inactivity limit for every time-out the client leaves unlimited. Certificates are
    // validated the platform's standard way.
    static void configureClient(HttpClient& client);

    // The client of the account, shelf and free-book providers: default options (no base URL,
    // statuses 200-299 accepted, JSON bodies), configureClient, then one ApiInterceptors.
    static HttpClient createProviderClient();
};

} // namespace lumaret
