#pragma once

#include <QByteArray>
#include <QString>

namespace lumaret {

// Checks a freshly downloaded book file before it may become a cache hit.
class FileVerifier {
public:
    enum class Verdict {
        Good,
        Corrupted,     // too short, a broken JPEG or an XML file that stops before its root element
                       // closes: worth another attempt
        HtmlErrorPage, // the server answered an error page: the file is not there
    };

    // `fileName` decides the rules (compared in lower case); `path` is the file to look at.
    static Verdict verify(const QString& path, const QString& fileName);
    // The same rules on what the transfer saw: the file's length and its first and last bytes
    // (at least 20 and 32 of them, or the whole file when it is shorter), without reading it back.
    static Verdict verify(const QByteArray& head, const QByteArray& tail, qint64 size,
                          const QString& fileName);

    // At least 4 bytes, starting FF D8, with FF D9 starting within the last 32 bytes (anywhere for
    // files of 32 bytes or fewer). Unreadable files are not valid.
    static bool isJpegValid(const QString& path);
    static bool isJpegValid(const QByteArray& bytes);
    // `tail` holds the last bytes of a file of `size` bytes.
    static bool isJpegValid(const QByteArray& head, const QByteArray& tail, qint64 size);

    // The first 20 bytes hold "<!doctype", "<html" or "<!html" (any case).
    static bool looksLikeHtml(const QByteArray& head);
};

} // namespace lumaret
