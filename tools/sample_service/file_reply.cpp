/*
 * Streams a file from disk as an HTTP reply, with the content type taken from the file name's
 * extension.
 */
#include "file_reply.h"

#include "http_reply.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace lumaret::sample {

QString contentTypeFor(const QString& fileName) {
    // The name is lower-cased first, so COVER.JPG and cover.jpg map alike; .fcover files are
    // covers and go out as JPEG.
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")) ||
        name.endsWith(QLatin1String(".fcover")))
        return QStringLiteral("image/jpeg");
    if (name.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (name.endsWith(QLatin1String(".xml")))
        return QStringLiteral("text/xml; charset=utf-8");
    if (name.endsWith(QLatin1String(".zip")))
        return QStringLiteral("application/zip");
    if (name.endsWith(QLatin1String(".epub")))
        return QStringLiteral("application/epub+zip");
    return QStringLiteral("application/octet-stream");
}

void replyFile(httplib::Response& res, const QString& path) {
    const QFileInfo info(path);
    // Directories and missing paths both give 404, while a file that exists but cannot be opened
    // gives 500.
    if (!info.isFile()) {
        replyError(res, 404, QStringLiteral("Not Found"));
        return;
    }
    // The file is shared with the provider, so it stays open for as long as the library keeps
    // asking for data.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        replyError(res, 500, QStringLiteral("cannot read the file"));
        return;
    }
    res.status = 200;
    res.set_content_provider(
        static_cast<std::size_t>(info.size()), contentTypeFor(info.fileName()).toStdString(),
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // The library passes an offset on each call, so the file is positioned before every
            // read instead of relying on where the last read stopped.
            if (!file->seek(static_cast<qint64>(offset)))
                return false;
            const QByteArray chunk =
                file->read(static_cast<qint64>(std::min<std::size_t>(length, 256 * 1024)));
            // An empty read, as when the file shrank after its size was taken, returns false and
            // aborts the reply.
            if (chunk.isEmpty())
                return false;
            return sink.write(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        });
}

} // namespace lumaret::sample
