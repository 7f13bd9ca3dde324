#pragma once

#include <QString>

#include <stdexcept>

namespace lumaret {

// A failure of the platform keychain, with the code the channel reports (secure_storage_channel.h).
class KeychainError : public std::runtime_error {
public:
    KeychainError(QString code, QString message)
        : std::runtime_error(message.toStdString()), code_(std::move(code)), message_(std::move(message)) {}
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

private:
    QString code_;
    QString message_;
};

} // namespace lumaret
