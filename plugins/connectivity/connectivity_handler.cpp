/*
 * Answers connectivity queries from Qt's network information. The constructor loads the default
 * backend when no instance exists. Each query reads the current instance and falls back to Unknown
 * when there is none. The static helpers turn reachability and medium into the channel's answers.
 */
#include "connectivity_handler.h"

#include "lumaret/plugins/connectivity_channel.h"

namespace lumaret {

ConnectivityHandler::ConnectivityHandler() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
}

QNetworkInformation::Reachability ConnectivityHandler::reachability() const {
    const QNetworkInformation* info = QNetworkInformation::instance();
    // Without an instance, both readers report Unknown, which counts as online with transport
    // "unknown".
    return info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
}

QNetworkInformation::TransportMedium ConnectivityHandler::medium() const {
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info ? info->transportMedium() : QNetworkInformation::TransportMedium::Unknown;
}

bool ConnectivityHandler::isOnline(QNetworkInformation::Reachability reachability) {
    // Unknown, Local, Site and Online all count as online; for example, Unknown with WiFi yields
    // "wifi".
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

const char* ConnectivityHandler::transportName(QNetworkInformation::Reachability reachability,
                                               QNetworkInformation::TransportMedium medium) {
    if (!isOnline(reachability))
        return "none";
    switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi:
        return "wifi";
    case QNetworkInformation::TransportMedium::Ethernet:
        return "ethernet";
    case QNetworkInformation::TransportMedium::Cellular:
        return "mobile";
    case QNetworkInformation::TransportMedium::Bluetooth:
        return "bluetooth";
    default:
        return "unknown";
    }
}

std::optional<EncodableValue> ConnectivityHandler::handle(const MethodCall& call) const {
    if (call.method == connectivity::kCheck)
        return EncodableValue(isOnline(reachability()));
    if (call.method == connectivity::kTransport)
        return EncodableValue(std::string(transportName(reachability(), medium())));
    // nullopt leaves unknown methods to the caller.
    return std::nullopt;
}

} // namespace lumaret
