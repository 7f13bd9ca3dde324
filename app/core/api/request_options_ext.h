#pragma once

#include "platform/http/base_options.h"
#include "platform/http/request_options.h"

namespace lumaret {

class RequestOptionsExt {
public:
    // Client options carrying a (resolved) request's base URL, query parameters, time-outs,
    // headers, content type (its "content-type" header), response type, status rule,
    // connection setting and extra values: the set-up of a client that repeats that request.
    static BaseOptions toBaseOptions(const RequestOptions& options);
};

} // namespace lumaret
