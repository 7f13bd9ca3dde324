/*
 * Reports a failure only for a status of 500 or more, or for a failure without any response that
 * is not a cancel; a 4xx answer is not reported.
 */
#include "core/api/error_reporting_http_integration.h"

#include "core/services/error_reporting_client.h"

namespace lumaret {

QCoro::Task<InterceptorAction> ErrorReportingHttpIntegration::onError(HttpException& error) {
    const bool serverError = error.statusCode() >= 500;
    const bool transport = !error.response() && error.type() != HttpErrorType::Cancel;
    if (serverError || transport) {
        const QVariantMap request{{QStringLiteral("method"), QString::fromLatin1(error.request().method)},
                                  {QStringLiteral("url"), error.request().loggableUrl()},
                                  {QStringLiteral("status"), error.statusCode()}};
        ErrorReportingClient::current().captureException(std::make_exception_ptr(error), request);
    }
    // Reported or not, the error always continues down the interceptor chain.
    co_return InterceptorAction::next();
}

} // namespace lumaret
