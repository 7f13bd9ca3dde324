#pragma once

#include "platform/http/interceptor.h"

namespace lumaret {

// Sends failed requests (server errors and transport failures, not cancels) to the error
// reporter, described by method, address without query and status only.
class ErrorReportingHttpIntegration : public Interceptor {
public:
    QCoro::Task<InterceptorAction> onError(HttpException& error) override;
};

} // namespace lumaret
