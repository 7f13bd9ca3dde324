#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <string>

namespace lumaret {

// The native side answered a method call with an error.
class PlatformException : public std::exception {
public:
    PlatformException(QString code, QString message = {}, QVariant details = {})
        : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)),
          what_(QStringLiteral("PlatformException(%1, %2)").arg(code_, message_).toStdString()) {}

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const QVariant& details() const { return details_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    QVariant details_;
    std::string what_;
};

} // namespace lumaret
