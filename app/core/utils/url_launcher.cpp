/*
 * Provides the default launcher: a scheme check that accepts only web addresses, opening through
 * QDesktopServices, and one function-local instance for Seam to use.
 */
#include "core/utils/url_launcher.h"

#include <QDesktopServices>

namespace lumaret {

bool UrlLauncher::canLaunch(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool UrlLauncher::launch(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

UrlLauncher& UrlLauncher::processDefault() {
    static UrlLauncher instance;
    return instance;
}

} // namespace lumaret
