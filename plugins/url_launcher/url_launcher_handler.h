#pragma once

#include <codec/encodable_value.h>
#include <codec/method_call.h>

#include <QUrl>

#include <functional>
#include <optional>

namespace lumaret {

// Answers the URL launcher channel with the desktop's URL handlers. Only web and mail addresses
// are opened: an address that arrives from outside must never start a local program or open a
// local file.
class UrlLauncherHandler {
public:
    using Opener = std::function<bool(const QUrl&)>;
    // opener: nullptr opens through QDesktopServices.
    explicit UrlLauncherHandler(Opener opener = nullptr);

    std::optional<EncodableValue> handle(const MethodCall& call) const;

    static bool isLaunchable(const QUrl& url);

private:
    Opener _opener;
};

} // namespace lumaret
