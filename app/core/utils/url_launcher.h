#pragma once

#include "platform/registry/seam.h"

#include <QUrl>

namespace lumaret {

// Hands addresses to the platform: UrlLauncher::current(). Tests put a recording stand-in in place.
class UrlLauncher : public Seam<UrlLauncher> {
public:
    virtual ~UrlLauncher() = default;

    // Whether some application takes the address: web addresses always do; other schemes (an app
    // link) only where the desktop registered a handler, which it cannot tell here, so no.
    virtual bool canLaunch(const QUrl& url);
    // Opens the address in the application that takes it (the browser for web addresses).
    virtual bool launch(const QUrl& url);

private:
    friend class Seam<UrlLauncher>;
    static UrlLauncher& processDefault();
};

} // namespace lumaret
