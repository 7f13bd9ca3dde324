/*
 * Wraps the app runner in a small error-reporting client that never sends anything off the
 * machine. init stores the options, runs the runner, and captures and rethrows whatever it throws.
 * Capturing only happens when a DSN is set: it then counts the error and logs its description,
 * noting whether request data came with it, after removing security headers.
 */
#include "core/services/error_reporting_client.h"

#include "platform/async/fire_and_forget.h"

#include <QDebug>

namespace lumaret {

ErrorReportingClient& ErrorReportingClient::processDefault() {
    static ErrorReportingClient client;
    return client;
}

QCoro::Task<> ErrorReportingClient::init(Options options, std::function<QCoro::Task<>()> appRunner) {
    _options = std::move(options);
    if (isEnabled())
        qDebug().noquote() << "[ErrorReporting] capturing locally; events are not sent anywhere";
    try {
        // Any exception from the runner is captured first and then rethrown unchanged, so the
        // caller still sees it.
        co_await appRunner();
    } catch (...) {
        captureException(std::current_exception());
        throw;
    }
}

void ErrorReportingClient::captureException(std::exception_ptr error, const QVariantMap& requestData) {
    if (!isEnabled())
        return;
    // The count rises even though nothing is sent; capturedCount() reports it.
    ++_captured;
    const QVariantMap request = stripSecurityHeaders(requestData);
    qDebug().noquote() << "[ErrorReporting] captured:" << describeException(error)
                       << (request.isEmpty() ? QString() : QStringLiteral("(request data attached)"));
}

QVariantMap ErrorReportingClient::stripSecurityHeaders(const QVariantMap& requestData) {
    QVariantMap cleaned = requestData;
    QVariantMap headers = cleaned.value(QStringLiteral("headers")).toMap();
    for (auto it = headers.begin(); it != headers.end();) {
        // Compared in lower case, so "Authorization" and "AUTHORIZATION" are both removed.
        const QString name = it.key().toLower();
        const bool secret = name == QLatin1String("authorization") || name == QLatin1String("cookie") ||
                            name == QLatin1String("set-cookie") || name.contains(QLatin1String("api-key")) ||
                            name.contains(QLatin1String("apikey")) || name.contains(QLatin1String("token"));
        // erase returns the next iterator, so the loop continues without skipping or reusing an
        // erased entry.
        it = secret ? headers.erase(it) : std::next(it);
    }
    // Written back only when the key was there before, so no "headers" entry is added. A "headers"
    // value that is not a map comes back as an empty map.
    if (cleaned.contains(QStringLiteral("headers")))
        cleaned.insert(QStringLiteral("headers"), headers);
    return cleaned;
}

} // namespace lumaret
