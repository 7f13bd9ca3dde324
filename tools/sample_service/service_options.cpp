/*
 * Turns the program's command line into a ServiceOptions value, or into nullopt with the text to
 * print. That text is the usage for --help or for a missing --port or --data, and a specific error
 * otherwise. parse walks the arguments once, then checks the combinations that need the whole
 * line. Only after that does it fill the defaults that depend on other options, so the catalogue
 * default follows whatever --data finally held.
 */
#include "service_options.h"

#include <QCoreApplication>

namespace lumaret::sample {

namespace {
const char* const kUsage =
    "usage: lumaret-sample-service --port N --data DIR [--host 127.0.0.1] [--fixtures DIR]\n"
    "                              [--catalogue DIR] [--access-token-lifetime SECONDS]\n"
    "                              [--tls-cert PEM --tls-key PEM]\n"
    "Plays the book service and its content servers on one loopback port (0 picks a free one)\n"
    "and prints \"listening on HOST:PORT\" once ready. With a certificate and its key the port\n"
    "speaks HTTPS only.\n";

// Only these three spellings pass; any other address, including another 127.x address, is refused
// by parse.
bool isLoopback(const QString& host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
           host == QLatin1String("localhost");
}
} // namespace

std::optional<ServiceOptions> ServiceOptions::parse(const QStringList& arguments, QString* message) {
    ServiceOptions options;
    bool portGiven = false;
    // Starts at 1 because the first argument is the program itself; options that take a value move
    // i past that value inside the loop.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        // Consumes the next argument as a non-negative int; with no next argument it writes 0 and
        // fails, and a non-numeric or negative value also fails, so both "--port -1" and a
        // trailing "--port" end in an error.
        auto number = [&](int* out) {
            bool ok = false;
            *out = hasValue ? arguments.at(++i).toInt(&ok) : 0;
            return ok && *out >= 0;
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            *message = QString::fromLatin1(kUsage);
            return std::nullopt;
        } else if (arg == QLatin1String("--port")) {
            // 0 passes this test, and the usage text has it pick a free port.
            if (!number(&options.port) || options.port > 65535) {
                *message = QStringLiteral("--port needs a number from 0 to 65535\n");
                return std::nullopt;
            }
            portGiven = true;
        } else if (arg == QLatin1String("--data") && hasValue) {
            options.dataDir = arguments.at(++i);
        } else if (arg == QLatin1String("--host") && hasValue) {
            options.host = arguments.at(++i);
        } else if (arg == QLatin1String("--catalogue") && hasValue) {
            options.catalogueDir = arguments.at(++i);
        } else if (arg == QLatin1String("--fixtures") && hasValue) {
            options.fixturesDir = arguments.at(++i);
        } else if (arg == QLatin1String("--tls-cert") && hasValue) {
            options.tlsCertPath = arguments.at(++i);
        } else if (arg == QLatin1String("--tls-key") && hasValue) {
            options.tlsKeyPath = arguments.at(++i);
        } else if (arg == QLatin1String("--access-token-lifetime")) {
            if (!number(&options.accessTokenLifetimeSeconds)) {
                *message = QStringLiteral("--access-token-lifetime needs a number of seconds\n");
                return std::nullopt;
            }
        } else {
            *message = QStringLiteral("unknown or incomplete argument: %1\n%2")
                           .arg(arg, QString::fromLatin1(kUsage));
            return std::nullopt;
        }
    }
    // Checked after the loop, so the two required options may come in any order.
    if (!portGiven || options.dataDir.isEmpty()) {
        *message = QString::fromLatin1(kUsage);
        return std::nullopt;
    }
    // One path without the other is refused; both empty means plain HTTP.
    if (options.tlsCertPath.isEmpty() != options.tlsKeyPath.isEmpty()) {
        *message = QStringLiteral("--tls-cert and --tls-key go together\n");
        return std::nullopt;
    }
    // The service hands out tokens and accepts passwords over plain HTTP: never beyond this machine.
    if (!isLoopback(options.host)) {
        *message = QStringLiteral("--host must be a loopback address (127.0.0.1, ::1 or localhost)\n");
        return std::nullopt;
    }
    // After the loopback check, later code only ever sees one of the two numeric forms.
    if (options.host == QLatin1String("localhost"))
        options.host = QStringLiteral("127.0.0.1");
    // The fixtures default sits beside the running program, not beside --data.
    if (options.fixturesDir.isEmpty())
        options.fixturesDir =
            QCoreApplication::applicationDirPath() + QStringLiteral("/sample_service_fixtures");
    // Filled only after validation, from the final --data value, e.g. --data /tmp/s gives
    // /tmp/s/catalogue.
    if (options.catalogueDir.isEmpty())
        options.catalogueDir = options.dataDir + QStringLiteral("/catalogue");
    return options;
}

} // namespace lumaret::sample
