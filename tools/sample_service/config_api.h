#pragma once

#include "router.h"

#include <QString>

namespace lumaret::sample {

// The remote-configuration document: every base URL it names points back at this service.
class ConfigApi {
public:
    explicit ConfigApi(QString baseUrl) : _baseUrl(std::move(baseUrl)) {}

    void install(Router& router);

private:
    QString _baseUrl;
};

} // namespace lumaret::sample
