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
        : _channel(std::move(channel)), _method(std::move(method)),
          _what(QStringLiteral("no implementation found for method %1 on channel %2")
                    .arg(_method, _channel)
                    .toStdString()) {}

    const QString& channel() const { return _channel; }
    const QString& method() const { return _method; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _channel;
    QString _method;
    std::string _what;
};

} // namespace lumaret
