#pragma once

#include "platform/http/http_headers.h"
#include "platform/http/request_options.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace lumaret {

// A body read as JSON: an object, an array or a bare scalar ("text", 12, true, null); undefined
// when it is not JSON.
QJsonValue jsonValueOfBody(const QByteArray& body);

// An answer of the server (any status). For downloads the body stays empty on success (it went
// to the file); an error answer keeps up to 64 KiB of its body.
struct HttpResponse {
    int statusCode = 0;
    QString statusMessage;
    HttpHeaders headers;
    QByteArray body;
    QUrl url;               // the address that answered (after redirects)
    RequestOptions request; // the resolved request this answers

    // A download that went to its file may tell the file's length and its first and last bytes
    // (up to kFileEndBytes each), so that callers can check the kind of file without reading
    // it back. fileSize is -1 when the transfer did not record them.
    static constexpr qsizetype kFileEndBytes = 64;
    qint64 fileSize = -1;
    QByteArray fileHead;
    QByteArray fileTail;

    // The body as JSON (object, array or scalar); Undefined when it is not JSON.
    QJsonValue json() const;
    QString text() const { return QString::fromUtf8(body); }
    // As the request's response type asks: Json → QJsonValue (the text when it is not JSON),
    // Plain → QString, Bytes → QByteArray.
    QVariant data() const;
};

} // namespace lumaret
