#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace lumaret {

// The service's answer to one call of a provider, as the repositories and controllers read it.
struct ApiAnswer {
    int status = 0;
    QByteArray body;

    // The body as JSON: an object, an array or a bare scalar; undefined when it is not JSON.
    QJsonValue json() const;
};

} // namespace lumaret
