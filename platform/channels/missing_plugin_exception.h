#pragma once

#include <QString>

#include <exception>
#include <string>

namespace lumaret {

// Nothing answers the channel (no native side on this platform): the normal case for services
// such as analytics, crash reporting and messaging, which callers treat as "not available".
class MissingPluginException : public std::exception {
public:
    MissingPluginException(QString channel, QString method)
        : channel_(std::move(channel)), method_(std::move(method)),
          what_(QStringLiteral("no implementation found for method %1 on channel %2")
                    .arg(method_, channel_)
                    .toStdString()) {}

    const QString& channel() const { return channel_; }
    const QString& method() const { return method_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString channel_;
    QString method_;
    std::string what_;
};

} // namespace lumaret
