#pragma once

#include "platform/registry/seam.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace lumaret {

// Our own small error-reporting client. It keeps the options the hosted reporting service would
// take and runs the app runner inside it. No events leave the machine: with the shipped (empty)
// DSN it only runs the runner; with a DSN it also counts what it captured, with security headers
// stripped, so nothing secret would ever be attached.
//
// A process seam (ErrorReportingClient::current()), not a registered service: it wraps the whole
// run from before the first registration, and the uncaught-error hook and the HTTP error
// integration report through it at any time, also after a test dropped the registry.
class ErrorReportingClient : public Seam<ErrorReportingClient> {
public:
    struct Options {
        QString dsn;
        bool sendDefaultPii = true;
        bool enableLogs = true;
        double tracesSampleRate = 1.0;
        double profilesSampleRate = 1.0;
        double sessionReplaySampleRate = 0.0;
        double onErrorReplaySampleRate = 0.0;
    };

    // Starts the client with the options, then runs and awaits the app runner. An exception of
    // the runner is captured as an uncaught error and passed on.
    QCoro::Task<> init(Options options, std::function<QCoro::Task<>()> appRunner);

    bool isEnabled() const { return !_options.dsn.isEmpty(); }
    const Options& options() const { return _options; }

    // Captures an error (an event with the given request data, whose security headers are removed).
    void captureException(std::exception_ptr error, const QVariantMap& requestData = {});
    int capturedCount() const { return _captured; }
    static QVariantMap stripSecurityHeaders(const QVariantMap& requestData);

private:
    friend class Seam<ErrorReportingClient>;
    static ErrorReportingClient& processDefault();

    Options _options;
    int _captured = 0;
};

} // namespace lumaret
