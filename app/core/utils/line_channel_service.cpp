/*
 * Builds the two message links for the official account and opens one through the current
 * UrlLauncher. Both links share accountId and percent-encode the id and the text before parsing
 * them strictly. sendText catches every exception, so a failing platform only logs and reports
 * false.
 */
#include "core/utils/line_channel_service.h"

#include "core/constants/app_config.h"
#include "core/constants/app_settings.h"
#include "core/utils/url_launcher.h"

#include <QDebug>

namespace lumaret {

namespace {

QString encodedComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QUrl strictUrl(const QString& address) {
    return QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
}

} // namespace

QString LineChannelService::accountId() {
    // One leading "@" is stripped because the link adds its own: "@shop" becomes "shop", and "@@x"
    // becomes "@x".
    QString id = AppSettings::text(QStringLiteral("lineOfficialAccountId"));
    if (id.startsWith(QLatin1Char('@')))
        id.remove(0, 1);
    return id;
}

// Percent-encoding escapes reserved characters such as a space, so "hi there" becomes
// "hi%20there".
QUrl LineChannelService::appLink(const QString& text) {
    return strictUrl(QStringLiteral("line://oaMessage/@") + encodedComponent(accountId()) +
                     QStringLiteral("/?") + encodedComponent(text));
}

QUrl LineChannelService::webLink(const QString& text) {
    // The origin comes from server configuration, with the default used when none is set.
    const QString origin =
        AppConfig::serverBaseUrl(QStringLiteral("lineWebOrigin"), QStringLiteral("https://line.me"));
    return strictUrl(origin + QStringLiteral("/R/oaMessage/@") + encodedComponent(accountId()) +
                     QStringLiteral("/?") + encodedComponent(text));
}

QCoro::Task<bool> LineChannelService::sendText(QString text) {
    try {
        UrlLauncher& launcher = UrlLauncher::current();
        const QUrl app = appLink(text);
        co_return launcher.canLaunch(app) ? launcher.launch(app) : launcher.launch(webLink(text));
    } catch (const std::exception& error) {
        qDebug() << "chat link not opened:" << error.what();
    } catch (...) {
        qDebug() << "chat link not opened";
    }
    co_return false;
}

} // namespace lumaret
