#pragma once

#include <QByteArray>
#include <QString>

namespace lumaret {

// Checks a freshly downloaded book file before it may become a cache hit.
class FileVerifier {
public:
    enum class Verdict {
        Good,
        Corrupted,     // too short or a broken JPEG: worth another attempt
        HtmlErrorPage, // the server answered an error page: the file is not there
    };

    // `fileName` decides the rules (compared in lower case); `path` is the file to look at.
    static Verdict verify(const QString& path, const QString& fileName);

    // At least 4 bytes, starting FF D8, with FF D9 starting within the last 32 bytes (anywhere for
    // files of 32 bytes or fewer). Unreadable files are not valid.
    static bool isJpegValid(const QString& path);
    static bool isJpegValid(const QByteArray& bytes);

    // The first 20 bytes hold "<!doctype", "<html" or "<!html" (any case).
    static bool looksLikeHtml(const QByteArray& head);
};

} // namespace lumaret
