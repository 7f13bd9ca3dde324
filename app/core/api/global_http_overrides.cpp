/*
 * Turns off kept-alive connections for every HttpClient in the process.
 */
#include "core/api/global_http_overrides.h"

#include "platform/http/http_client.h"

namespace lumaret {

void GlobalHttpOverrides::install() {
    HttpClient::setGlobalPersistentConnections(false);
}

} // namespace lumaret
