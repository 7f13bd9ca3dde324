#pragma once

#include <QString>

#include <stdexcept>

namespace lumaret {

// Why an image could not be shown. The text names the address without its query (it may carry
// tokens) and, for network failures, says "socket", "host lookup" or "connection closed" so that
// callers can tell a connection problem from a bad image. TooLarge: a body over the byte ceiling
// or an image over a budget of its load (pixels, decoding bytes or work). Stopped: the decode was
// told to end (the app quits); it says nothing about the image itself.
class ImageLoadError : public std::runtime_error {
public:
    enum class Kind { Connection, HttpStatus, Decode, File, TooLarge, Stopped };

    ImageLoadError(Kind kind, const QString& message, int httpStatus = 0)
        : std::runtime_error(message.toStdString()), _kind(kind), _httpStatus(httpStatus) {}

    Kind kind() const { return _kind; }
    int httpStatus() const { return _httpStatus; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Kind _kind;
    int _httpStatus;
};

} // namespace lumaret
