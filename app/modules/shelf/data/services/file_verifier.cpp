#include "modules/shelf/data/services/file_verifier.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace lumaret {

namespace {

bool isJpegName(const QString& lowerName) {
    return lowerName.endsWith(QLatin1String(".jpg"));
}

qint64 minimumSize(const QString& lowerName) {
    return isJpegName(lowerName) || lowerName.endsWith(QLatin1String(".fdata")) ? 100 : 5;
}

} // namespace

bool FileVerifier::looksLikeHtml(const QByteArray& head) {
    const QByteArray start = head.left(20).toLower();
    return start.contains("<!doctype") || start.contains("<html") || start.contains("<!html");
}

FileVerifier::Verdict FileVerifier::verify(const QString& path, const QString& fileName) {
    const QString lowerName = fileName.toLower();
    const qint64 size = QFileInfo(path).size();
    // Every file that is not a JPEG is sniffed, whatever its size: an error page is never
    // worth a second attempt.
    if (!isJpegName(lowerName) && size > 4) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && looksLikeHtml(file.read(20)))
            return Verdict::HtmlErrorPage;
    }
    if (size < minimumSize(lowerName))
        return Verdict::Corrupted;
    if (isJpegName(lowerName) && !isJpegValid(path))
        return Verdict::Corrupted;
    return Verdict::Good;
}

FileVerifier::Verdict FileVerifier::verify(const QByteArray& head, const QByteArray& tail, qint64 size,
                                           const QString& fileName) {
    const QString lowerName = fileName.toLower();
    if (!isJpegName(lowerName) && size > 4 && looksLikeHtml(head))
        return Verdict::HtmlErrorPage;
    if (size < minimumSize(lowerName))
        return Verdict::Corrupted;
    if (isJpegName(lowerName) && !isJpegValid(head, tail, size))
        return Verdict::Corrupted;
    return Verdict::Good;
}

bool FileVerifier::isJpegValid(const QByteArray& head, const QByteArray& tail, qint64 size) {
    if (size < 4 || head.size() < 2 || tail.size() > size)
        return false;
    if (static_cast<unsigned char>(head[0]) != 0xFF || static_cast<unsigned char>(head[1]) != 0xD8)
        return false;
    const qint64 tailStart = size - tail.size();
    const qint64 from = std::max(size <= 32 ? 0 : size - 32, tailStart);
    if (from > (size <= 32 ? 0 : size - 32))
        return false; // the tail does not reach back far enough to tell
    for (qint64 i = from; i <= size - 2; ++i) {
        const qsizetype at = static_cast<qsizetype>(i - tailStart);
        if (static_cast<unsigned char>(tail[at]) == 0xFF && static_cast<unsigned char>(tail[at + 1]) == 0xD9)
            return true;
    }
    return false;
}

bool FileVerifier::isJpegValid(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isJpegValid(file.readAll());
}

bool FileVerifier::isJpegValid(const QByteArray& bytes) {
    const qsizetype length = bytes.size();
    if (length < 4)
        return false;
    if (static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return false;
    const qsizetype from = length <= 32 ? 0 : length - 32;
    for (qsizetype i = from; i <= length - 2; ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && static_cast<unsigned char>(bytes[i + 1]) == 0xD9)
            return true;
    }
    return false;
}

} // namespace lumaret
