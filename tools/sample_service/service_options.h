#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumaret::sample {

// Command line of lumaret-sample-service.
struct ServiceOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString dataDir;
    QString fixturesDir;  // default: "sample_service_fixtures" beside the program
    QString catalogueDir; // default: DATA/catalogue; may be shared by several services
    int accessTokenLifetimeSeconds = 3600;
    QString tlsCertPath; // both set: the port speaks HTTPS only
    QString tlsKeyPath;

    // nullopt with a message (usage or error) when the arguments are not usable.
    static std::optional<ServiceOptions> parse(const QStringList& arguments, QString* message);
};

} // namespace lumaret::sample
