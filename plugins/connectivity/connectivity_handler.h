#pragma once

#include <codec/encodable_value.h>
#include <codec/method_call.h>

#include <QNetworkInformation>

#include <optional>

namespace lumaret {

// Answers the connectivity channel from the system's network information.
class ConnectivityHandler {
public:
    ConnectivityHandler();

    // nullopt for a method the channel does not know.
    std::optional<EncodableValue> handle(const MethodCall& call) const;

    // Only a network the system reports as disconnected counts as none.
    static bool isOnline(QNetworkInformation::Reachability reachability);
    static const char* transportName(QNetworkInformation::Reachability reachability,
                                     QNetworkInformation::TransportMedium medium);

private:
    QNetworkInformation::Reachability reachability() const;
    QNetworkInformation::TransportMedium medium() const;
};

} // namespace lumaret
