/*
 * Serves the remote-configuration JSON at one fixed path, giving each of its five base-URL keys
 * the same address this service was built with, so every client request it steers comes back here.
 */
#include "config_api.h"

#include "http_reply.h"

#include <QJsonObject>

namespace lumaret::sample {

void ConfigApi::install(Router& router) {
    router.get("/config/app_config.json", [this](const httplib::Request&, httplib::Response& res) {
        replyJson(res, 200,
                  QJsonObject{
                      {"baseUrlLumaret", _baseUrl},
                      {"baseUrlVorentix", _baseUrl},
                      {"baseUrlQuillon", _baseUrl},
                      {"baseUrlTarvex", _baseUrl},
                      {"baseUrlSkelvar", _baseUrl},
                  });
    });
}

} // namespace lumaret::sample
