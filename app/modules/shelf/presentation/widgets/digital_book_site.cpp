/*
 * Picks the digital-book address from settings, with a built-in fallback. It opens the address
 * through the URL-launcher method channel in a detached coroutine that logs every failure rather
 * than throwing it.
 */
#include "modules/shelf/presentation/widgets/digital_book_site.h"

#include "core/constants/app_settings.h"

#include "platform/async/fire_and_forget.h"
#include "platform/channels/method_channel.h"

#include <QDebug>
#include <QVariantMap>

namespace lumaret {

namespace {

const QString kBuiltIn = QStringLiteral("https://digital.lumaret.example");
const QString kLauncherChannel = QStringLiteral("com.lumaret/url_launcher");

QCoro::Task<> launch(QUrl url) {
    try {
        const MethodChannel channel(kLauncherChannel);
        QCoro::Task<QVariant> call = channel.invokeMethod(
            QStringLiteral("launch"),
            QVariantMap{{QStringLiteral("url"), url.toString()},
                        {QStringLiteral("mode"), QStringLiteral("externalApplication")}});
        const QVariant opened = co_await std::move(call);
        // A false answer from the platform side is logged with the host only, not the full
        // address.
        if (!opened.toBool())
            qDebug() << "digital-book site: the launcher did not open" << url.host();
    } catch (const std::exception& error) {
        qDebug() << "digital-book site not opened:" << error.what();
    } catch (...) {
        qDebug() << "digital-book site not opened";
    }
}

} // namespace

QUrl DigitalBookSite::url() {
    const QUrl configured(AppSettings::text(QLatin1String(kSettingKey)), QUrl::StrictMode);
    // Strict parsing plus the https and host checks mean a setting such as an http address falls
    // back to the built-in site.
    if (configured.isValid() && configured.scheme() == QLatin1String("https") && !configured.host().isEmpty())
        return configured;
    return QUrl(kBuiltIn);
}

void DigitalBookSite::open() {
    fireAndForget(launch(url()), QStringLiteral("digital-book site"));
}

} // namespace lumaret
