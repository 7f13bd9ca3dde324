#pragma once

#include <QString>
#include <QUrl>

namespace lumaret {

// The digital-book web site (setting "digitalBookSiteUrl"), opened in the external browser by the
// digital-book cards and by the home banner.
class DigitalBookSite {
public:
    static constexpr const char* kSettingKey = "digitalBookSiteUrl";

    // The configured root page; only an https address is taken, else the built-in one.
    static QUrl url();
    // Asks the URL launcher to open it and returns at once. A failure is only logged.
    static void open();
};

} // namespace lumaret
