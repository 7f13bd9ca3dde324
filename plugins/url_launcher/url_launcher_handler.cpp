/*
 * Answers canLaunch and launch on the URL launcher channel through one parse-and-check path. The
 * url argument is parsed strictly, then isLaunchable admits only http or https with a host and
 * mailto with a non-empty path. launch also calls the opener, which defaults to QDesktopServices
 * and can be replaced through the constructor.
 */
#include "url_launcher_handler.h"

#include "lumaret/plugins/url_launcher_channel.h"

#include <QDesktopServices>
#include <QString>

namespace lumaret {

namespace {
std::optional<QUrl> urlArgument(const EncodableValue& arguments) {
    const auto* map = std::get_if<EncodableMap>(&arguments.variant());
    if (!map)
        return std::nullopt;
    auto it = map->find(EncodableValue(url_launcher::kArgUrl));
    if (it == map->end())
        return std::nullopt;
    const auto* text = std::get_if<std::string>(&it->second.variant());
    if (!text)
        return std::nullopt;
    // StrictMode makes malformed input produce an invalid QUrl, which isLaunchable then rejects.
    return QUrl(QString::fromStdString(*text), QUrl::StrictMode);
}
} // namespace

UrlLauncherHandler::UrlLauncherHandler(Opener opener) : _opener(std::move(opener)) {
    if (!_opener)
        _opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool UrlLauncherHandler::isLaunchable(const QUrl& url) {
    if (!url.isValid())
        return false;
    // Schemes are compared lower-cased, so an upper-case HTTPS scheme passes; file, javascript or
    // custom schemes all return false.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

std::optional<EncodableValue> UrlLauncherHandler::handle(const MethodCall& call) const {
    if (call.method == url_launcher::kCanLaunch) {
        const std::optional<QUrl> url = urlArgument(call.arguments);
        return EncodableValue(url && isLaunchable(*url));
    }
    if (call.method == url_launcher::kLaunch) {
        const std::optional<QUrl> url = urlArgument(call.arguments);
        // Short-circuiting means the opener runs only for a launchable address; launch answers
        // false, not an error, for anything rejected or failing to open.
        return EncodableValue(url && isLaunchable(*url) && _opener(*url));
    }
    return std::nullopt;
}

} // namespace lumaret
