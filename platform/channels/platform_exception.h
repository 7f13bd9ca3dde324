/*
 * Holds the code, optional message and optional details of an error reply. It builds the what()
 * text once at construction, so the returned pointer lives as long as the object.
 */
#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <string>

namespace lumaret {

// The native side answered a method call with an error.
class PlatformException : public std::exception {
public:
    // With an empty message, what() reads "PlatformException(code, )".
    PlatformException(QString code, QString message = {}, QVariant details = {})
        : _code(std::move(code)), _message(std::move(message)), _details(std::move(details)),
          _what(QStringLiteral("PlatformException(%1, %2)").arg(_code, _message).toStdString()) {}

    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const QVariant& details() const { return _details; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _code;
    QString _message;
    QVariant _details;
    std::string _what;
};

} // namespace lumaret
