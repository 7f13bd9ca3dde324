#include "modules/shelf/data/services/file_verifier.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace lumaret {

namespace {

bool isJpegName(const QString& lowerName) {
    return lowerName.endsWith(QLatin1String(".jpg"));
}

bool isXmlName(const QString& lowerName) {
    return lowerName.endsWith(QLatin1String(".xml"));
}

// The name of the document's root element: the first tag that is neither a declaration, a
// processing instruction nor a comment. Empty when the head does not show it whole.
QByteArray rootNameOf(const QByteArray& head) {
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0) {
        if (at + 1 < head.size() && (head[at + 1] == '?' || head[at + 1] == '!')) {
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        while (end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head[end]))
            ++end;
        return end < head.size() ? head.mid(at + 1, end - at - 1) : QByteArray();
    }
    return {};
}

// A document is whole when its last markup closes the root element ("</root>", or "<root .../>"
// for an empty one). A body cut short, by a broken chunk or a dropped connection, ends elsewhere.
bool isClosedXml(const QByteArray& head, const QByteArray& tail) {
    const QByteArray root = rootNameOf(head);
    const QByteArray end = tail.trimmed();
    if (root.isEmpty() || !end.endsWith('>'))
        return false;
    const qsizetype close = end.lastIndexOf("</");
    if (close >= 0 && end.mid(close + 2, end.size() - close - 3).trimmed() == root)
        return true;
    if (close >= 0)
        return false;
    // An empty root element ("<root/>") is the whole document, and then the head holds all of it.
    const qsizetype open = head.indexOf('<' + root);
    const qsizetype gt = head.indexOf('>', open);
    return gt > 0 && head[gt - 1] == '/' && head.mid(gt + 1).trimmed().isEmpty() && head.trimmed() == end;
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
    if (isXmlName(lowerName)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Verdict::Corrupted;
        const QByteArray head = file.read(64);
        file.seek(std::max<qint64>(0, size - 64));
        if (!isClosedXml(head, file.read(64)))
            return Verdict::Corrupted;
    }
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
    if (isXmlName(lowerName) && !isClosedXml(head, tail))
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
