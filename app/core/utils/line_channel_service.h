#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace lumaret {

// Hands an inquiry to the service's staff as a message to its LINE official account (settings
// "lineOfficialAccountId", with or without its leading "@", and "lineWebOrigin").
class LineChannelService {
public:
    // The app link "line://oaMessage/@<id>/?<text>" and the web link "<origin>/R/oaMessage/@<id>/?
    // <text>", the text percent-encoded as one URI component (UTF-8).
    static QUrl appLink(const QString& text);
    static QUrl webLink(const QString& text);

    // Opens the app link when something takes it, else the web link in the browser. Never throws:
    // a failure of the platform is silent. True when a link was handed over.
    static QCoro::Task<bool> sendText(QString text);

private:
    static QString accountId();
};

} // namespace lumaret
