#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace lumaret {

// The system's fixed addresses and the rules that derive addresses and book kinds from records.
// Hosts come from the settings (AppSettings); the main API base URL may be overridden by the
// stored remote configuration.
class AppConfig {
public:
    // The main API base URL: the stored override when it is non-empty and acceptable, else the
    // default. Read at every use, so clients built later see the newest value.
    static QString baseUrlLumaret();
    static QString currentLogo() { return QStringLiteral("assets/logo/lumaret/logo.png"); }

    // The default main API base URL (setting "baseUrlLumaret").
    static QString defaultBaseUrl();
    // Always on the default host, never the stored override.
    static QString remoteConfigUrl();
    // The archive server (setting "archiveServerUrl"), under the rule of serverBaseUrl.
    static QString archiveServerUrl();
    static QString placeholderImageUrl();
    // The store-search service's origin (setting "storeSearchUrl"), under the rule of
    // serverBaseUrl; the second origin that receives the bearer token.
    static QString storeSearchUrl();
    static QStringList digitalTitleFragments();
    // Appended to the trimmed user name to make the address of a registration without e-mail.
    static QString registrationMailSuffix();
    // The example address shown in the password-reset page's e-mail field.
    static QString resetEmailHint();

    // The archive server's "/covers/<code>.jpg" (the code percent-encoded); the placeholder
    // image for an empty code.
    static QString getBookCoverUrl(const QString& bookCode);

    // Whether a book record or shelf item (null → false) is a digital, landscape-only book.
    static bool isLandscapeOnlyBook(const QJsonValue& record);

    // Fetches the remote configuration once and stores the base URLs it names. Never throws.
    static QCoro::Task<> initializeRemoteConfig();

    // Tokens, passwords and the device id go to base URLs, so only `https`, or `http` to this
    // machine, is taken.
    static bool isAcceptableBaseUrl(const QString& url);
    // The server base URL of the setting `key`, without trailing slashes, when it is acceptable;
    // otherwise (missing, empty or unsafe: the last said on the console) the built-in `https`
    // address `fallback`. The main API and every content server follow this one rule.
    static QString serverBaseUrl(const QString& key, const QString& fallback);
};

} // namespace lumaret
