#pragma once

#include <QString>

#include <stdexcept>

namespace lumaret {

// A failure of the platform keychain, with the code the channel reports (secure_storage_channel.h).
class KeychainError : public std::runtime_error {
public:
    KeychainError(QString code, QString message)
        : std::runtime_error(message.toStdString()), _code(std::move(code)), _message(std::move(message)) {}
    const QString& code() const { return _code; }
    const QString& message() const { return _message; }

private:
    QString _code;
    QString _message;
};

} // namespace lumaret
