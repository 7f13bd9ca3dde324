#pragma once

#include "modules/shelf/data/services/download_limits.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace lumaret {

// A free EPUB that could not be fetched or opened; what() is the reason, reason() its kind.
class FreeEpubError : public std::runtime_error {
public:
    enum class Reason {
        Failed,   // no connection, an error status, a file that cannot be written or read...
        Missing,  // no file at the path (it may have gone after it was found)
        NotAnEpub // the file is there but is no whole EPUB container
    };

    explicit FreeEpubError(const std::string& what, Reason reason = Reason::Failed)
        : std::runtime_error(what), _reason(reason) {}

    Reason reason() const { return _reason; }

private:
    Reason _reason;
};

// An opened free EPUB: its file and the entries of its container. Nothing renders it here.
struct EpubDocument {
    enum class LoadingState { Loading, Success, Error };

    QString path;
    QStringList entries;
    // Changes only while a view shows the document, and no screen does.
    LoadingState state = LoadingState::Loading;
};

// The free EPUB files in the documents folder ("<documents>/epub_books/<code>_<language>.epub")
// and their download from the page-image server on a plain client: no token, no interceptor, the
// inactivity limit of every client. Downloads run to a scratch name beside the file that never
// ends in ".epub" ("<name>.epub.part", and the HTTP client's "<name>.epub.~1a2b3c4d.part" while
// the body arrives), where other programs would take it for a book, and are renamed onto the
// file once the whole body is there.
class FreeEpubFiles {
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    static QString folder();
    // The file's path; nullopt when the code or language is not one safe file-name segment or
    // the name could not exist on every desktop system (see PortableFileName).
    static std::optional<QString> filePath(const QString& bookCode, const QString& languageCode);

    // Creates the folder (with its parents) when missing and sweeps the leftovers. Throws
    // FreeEpubError.
    static void ensureFolder();
    // Removes the scratch files of downloads that no longer run (a killed run leaves them); run at
    // start and whenever the folder is prepared. Never fails.
    static void sweepLeftovers();
    // The EPUB file a scratch file of the folder stands for ("EB1002_th.epub" for
    // "EB1002_th.epub.part" or "EB1002_th.epub.~1a2b3c4d.part"), or an empty text when `fileName`
    // is no name a download of ours makes: one whose code and language filePath() refuses, or any
    // other program's, or the user's ("My Novel.epub.part", "Report.~deadbeef.epub"). A name that
    // ends in ".epub" is never scratch.
    static QString scratchTargetOf(const QString& fileName);
    // GETs `url` into `path`, refusing an answer over `maxBytes` (declared or sent). Throws
    // FreeEpubError with the failure's text (an error status, a cut-off body, an answer over the
    // ceiling, no connection, a file that cannot be written); nothing is then left at `path`.
    static QCoro::Task<> download(QString url, QString path, Progress progress,
                                  qint64 maxBytes = DownloadLimits::kEpub);
    // Opens the file as an EPUB container: a whole ZIP whose first entry is "mimetype" holding
    // "application/epub+zip" and which has "META-INF/container.xml". Throws FreeEpubError: Missing
    // when there is no file, NotAnEpub when it is not such a container.
    static EpubDocument open(const QString& path);

private:
    // The files whose downloads run now (UI thread only).
    static QStringList& running();
};

} // namespace lumaret
