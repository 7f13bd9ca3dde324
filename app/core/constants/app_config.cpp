/*
 * Resolves the service addresses and a few settings-driven texts, and classifies book records. A
 * base URL comes from the stored preference, then the settings, then a built-in host, and each
 * candidate must pass isAcceptableBaseUrl. initializeRemoteConfig fetches a JSON document from the
 * default host at start-up and hands its acceptable URLs to AppPrefs, where baseUrlLumaret later
 * reads the main one.
 */
#include "core/constants/app_config.h"

#include "core/api/api_client.h"
#include "core/api/endpoints.h"
#include "core/constants/app_settings.h"
#include "core/storage/app_prefs.h"
#include "platform/http/http_client.h"
#include "platform/registry/registry.h"

#include <QDebug>
#include <QHostAddress>
#include <QUrl>

#include <optional>

namespace lumaret {

namespace {

using namespace std::chrono_literals;

// Used only when the settings name no acceptable host, so nothing ever goes to an unsafe one.
const QString kBuiltInBaseUrl = QStringLiteral("https://api.lumaret.example");

// The text form of a JSON value, as the records' numbers and texts are compared.
QString textOf(const QJsonValue& value) {
    // Numbers use up to 17 significant digits, so 107 gives "107" and 1.5 gives "1.5"; arrays,
    // objects and missing values give an empty text.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    default:
        return {};
    }
}

bool isDigitalCategory(const QJsonValue& category) {
    if (!category.isObject())
        return false;
    const QJsonObject record = category.toObject();
    const QJsonValue id = record.value(QLatin1String("f01"));
    // Matches the id as the number 107 or as the text "107"; otherwise the f02 name must be
    // exactly "Digital Book".
    if ((id.isDouble() && id.toDouble() == 107) || textOf(id) == QLatin1String("107"))
        return true;
    const QJsonValue name = record.value(QLatin1String("f02"));
    return name.isString() && name.toString() == QLatin1String("Digital Book");
}

bool isAbsent(const QJsonValue& value) {
    return value.isNull() || value.isUndefined();
}

// Only a non-empty JSON text that is an acceptable address counts: the text form of a number,
// object or null is not a URL.
std::optional<QString> configuredUrl(const QJsonObject& config, const char* key) {
    // Trailing slashes are kept here, unlike in serverBaseUrl.
    const QJsonValue value = config.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    if (!AppConfig::isAcceptableBaseUrl(value.toString())) {
        qDebug() << "remote configuration:" << key << "is neither https nor http to this machine; ignored";
        return std::nullopt;
    }
    return value.toString();
}

QString withoutTrailingSlashes(QString url) {
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

bool AppConfig::isAcceptableBaseUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = parsed.host().toLower();
    // "localhost" is matched by name because QHostAddress parses only numeric addresses.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QString AppConfig::serverBaseUrl(const QString& key, const QString& fallback) {
    const QString configured = withoutTrailingSlashes(AppSettings::text(key));
    // An empty or rejected setting falls back; only a non-empty rejected one is logged.
    if (isAcceptableBaseUrl(configured))
        return configured;
    if (!configured.isEmpty())
        qWarning().noquote() << "settings:" << key << "is neither https nor http to this machine; using"
                             << fallback;
    return fallback;
}

QString AppConfig::defaultBaseUrl() {
    return serverBaseUrl(QStringLiteral("baseUrlLumaret"), kBuiltInBaseUrl);
}

// Built on defaultBaseUrl, never on the stored override, so the remote document always comes from
// the settings' host or the built-in one.
QString AppConfig::remoteConfigUrl() {
    return defaultBaseUrl() + Endpoints::remoteConfig();
}

QString AppConfig::baseUrlLumaret() {
    try {
        // Read at every call, so a URL stored by initializeRemoteConfig applies from the next
        // request on; a stored value that is empty or unacceptable, or preferences that throw,
        // lead to the default.
        if (Registry::instance().isRegistered<AppPrefs>()) {
            const std::optional<QString> stored = registered<AppPrefs>().baseUrlLumaret();
            if (stored && !stored->isEmpty() && isAcceptableBaseUrl(*stored))
                return *stored;
        }
    } catch (const std::exception& error) {
        qDebug() << "base URL: preferences not ready:" << error.what();
    }
    return defaultBaseUrl();
}

QString AppConfig::archiveServerUrl() {
    return serverBaseUrl(QStringLiteral("archiveServerUrl"),
                         QStringLiteral("https://archive.lumaret.example"));
}

QString AppConfig::placeholderImageUrl() {
    return AppSettings::text(QStringLiteral("placeholderImageUrl"),
                             QStringLiteral("https://placeholder.lumaret.example/140x190"));
}

QStringList AppConfig::digitalTitleFragments() {
    return AppSettings::list(QStringLiteral("digitalTitleFragments"));
}

QString AppConfig::registrationMailSuffix() {
    return AppSettings::text(QStringLiteral("registrationMailSuffix"),
                             QStringLiteral("@members.lumaret.example"));
}

QString AppConfig::resetEmailHint() {
    return AppSettings::text(QStringLiteral("resetEmailHint"), QStringLiteral("reader@example.com"));
}

QString AppConfig::storeSearchUrl() {
    return serverBaseUrl(QStringLiteral("storeSearchUrl"), QStringLiteral("https://search.lumaret.example"));
}

QString AppConfig::getBookCoverUrl(const QString& bookCode) {
    // Example: code "AB 12" gives the archive URL followed by "/covers/AB%2012.jpg"; an empty code
    // gives the placeholder address.
    if (bookCode.isEmpty())
        return placeholderImageUrl();
    return archiveServerUrl() + QStringLiteral("/covers/") +
           QString::fromLatin1(QUrl::toPercentEncoding(bookCode)) + QStringLiteral(".jpg");
}

bool AppConfig::isLandscapeOnlyBook(const QJsonValue& value) {
    if (!value.isObject())
        return false;
    const QJsonObject record = value.toObject();
    const QJsonObject nested = record.value(QLatin1String("q58t050")).toObject();

    // A present f04 on the record wins over the nested one even when its text form is empty; with
    // neither, the title stays empty and matches no fragment.
    QString title;
    if (!isAbsent(record.value(QLatin1String("f04"))))
        title = textOf(record.value(QLatin1String("f04")));
    else if (!isAbsent(nested.value(QLatin1String("f04"))))
        title = textOf(nested.value(QLatin1String("f04")));
    // Case-sensitive substring matching; empty fragments are skipped, and with none configured
    // only the categories decide.
    for (const QString& fragment : digitalTitleFragments())
        if (!fragment.isEmpty() && title.contains(fragment))
            return true;

    if (isDigitalCategory(record.value(QLatin1String("q58t030"))))
        return true;
    return isDigitalCategory(nested.value(QLatin1String("q58t030")));
}

QCoro::Task<> AppConfig::initializeRemoteConfig() {
    try {
        // No base URL is needed, as remoteConfigUrl is absolute; connect and receive are each
        // limited to three seconds.
        const HttpClient client(
            BaseOptions{.connectTimeout = 3s, .receiveTimeout = 3s, .maxBytes = ApiClient::kJsonAnswerLimit});
        QCoro::Task<HttpResponse> fetch = client.get(remoteConfigUrl());
        const HttpResponse answer = co_await std::move(fetch);
        if (answer.statusCode != 200) {
            qDebug() << "remote configuration: status" << answer.statusCode << "ignored";
            co_return;
        }
        const QJsonValue document = answer.json();
        if (!document.isObject()) {
            qDebug() << "remote configuration: the answer is not a JSON object";
            co_return;
        }
        // Without registered preferences the document is fetched but nothing is stored.
        if (!Registry::instance().isRegistered<AppPrefs>())
            co_return;
        const QJsonObject config = document.toObject();
        // Each key is checked on its own, so one bad address leaves the others in use; a missing
        // or rejected one is passed as nullopt.
        std::optional<QString> lumaret = configuredUrl(config, "baseUrlLumaret");
        std::optional<QString> vorentix = configuredUrl(config, "baseUrlVorentix");
        std::optional<QString> quillon = configuredUrl(config, "baseUrlQuillon");
        std::optional<QString> tarvex = configuredUrl(config, "baseUrlTarvex");
        std::optional<QString> skelvar = configuredUrl(config, "baseUrlSkelvar");
        QCoro::Task<> store =
            registered<AppPrefs>().updateBaseUrls(std::move(lumaret), std::move(vorentix), std::move(quillon),
                                                  std::move(tarvex), std::move(skelvar));
        co_await std::move(store);
    } catch (const std::exception& error) {
        qDebug() << "remote configuration not applied:" << error.what();
    } catch (...) {
        qDebug() << "remote configuration not applied";
    }
}

} // namespace lumaret
