#pragma once

#include <QString>

#include <stdexcept>

namespace lumaret {

// A downloaded file that does not exist on the server (a 404 in disguise, such as an HTML error
// page answered with 200). Ends the download at once: asking again would not help.
class Server404Exception : public std::runtime_error {
public:
    explicit Server404Exception(const QString& message)
        : std::runtime_error(("Server404Exception: " + message).toStdString()), _message(message) {}

    const QString& message() const { return _message; }

private:
    QString _message;
};

} // namespace lumaret
