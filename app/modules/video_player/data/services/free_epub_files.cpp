#include "modules/video_player/data/services/free_epub_files.h"

#include "core/api/api_client.h"
#include "core/utils/portable_file_name.h"
#include "modules/shelf/data/services/book_cache_location.h"

#include "platform/http/http_client.h"
#include "platform/zip/zip_central_directory.h"
#include "platform/zip/zip_extractor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace lumaret {

namespace {

const QByteArray kMimeType = "application/epub+zip";
const QString kScratchSuffix = QStringLiteral(".part");

} // namespace

QString FreeEpubFiles::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/epub_books");
}

std::optional<QString> FreeEpubFiles::filePath(const QString& bookCode, const QString& languageCode) {
    const QString name = bookCode + QLatin1Char('_') + languageCode + QStringLiteral(".epub");
    if (!BookCacheLocation::isSafeComponent(bookCode) || !BookCacheLocation::isSafeComponent(languageCode) ||
        !PortableFileName::isPortable(name))
        return std::nullopt;
    return folder() + QLatin1Char('/') + name;
}

void FreeEpubFiles::ensureFolder() {
    if (!QDir().mkpath(folder()))
        throw FreeEpubError(("cannot create the folder " + folder()).toStdString());
    sweepLeftovers();
}

void FreeEpubFiles::sweepLeftovers() {
    const QDir dir(folder());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString target = scratchTargetOf(name);
        if (target.isEmpty() || running().contains(dir.filePath(target)))
            continue;
        if (QFile::remove(dir.filePath(name)))
            qDebug().noquote() << "[FreeEpub] removed the leftover of an interrupted download:" << name;
    }
}

QString FreeEpubFiles::scratchTargetOf(const QString& fileName) {
    // Our scratch name ("<code>_<language>.epub.part") and the HTTP client's scratch of it (its
    // mark, ".~" and a 32-bit number in hexadecimal, before ".part"). A name that ends in ".epub"
    // is never scratch, whatever it looks like: to the user, and to any other program, it is a
    // book. The language is a language code's letters, as the downloads name it.
    static const QRegularExpression scratch(
        QStringLiteral("^((.+)_([a-z]{2,3})\\.epub)(\\.~[0-9a-f]{1,8})?\\.part$"));
    const QRegularExpressionMatch match = scratch.match(fileName);
    if (!match.hasMatch())
        return {};
    // Only a name a download of ours could have: a code and language the files accept, the file
    // name they give.
    const std::optional<QString> path = filePath(match.captured(2), match.captured(3));
    if (!path || !path->endsWith(QLatin1Char('/') + match.captured(1)))
        return {};
    return match.captured(1);
}

QStringList& FreeEpubFiles::running() {
    static QStringList paths; // one entry per running download, so two of one file count twice
    return paths;
}

QCoro::Task<> FreeEpubFiles::download(QString url, QString path, Progress progress, qint64 maxBytes) {
    HttpClient client;
    ApiClient::configureClient(client);
    std::optional<FreeEpubError> failure;
    // While it runs, its scratch file beside `path` is not a leftover.
    running().append(path);
    const QString scratch = path + kScratchSuffix;
    try {
        RequestOptions options;
        options.maxBytes = maxBytes;
        QCoro::Task<HttpResponse> transfer = client.download(url, scratch, std::move(progress), options);
        co_await std::move(transfer);
        // One call that replaces whatever lies at the path.
        std::error_code renameError;
        std::filesystem::rename(std::filesystem::path(scratch.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), renameError);
        if (renameError)
            failure.emplace("cannot put the file in place: " + renameError.message());
    } catch (const HttpException& error) {
        failure.emplace(error.message().toStdString());
    } catch (const std::exception& error) {
        failure.emplace(error.what());
    }
    running().removeOne(path);
    if (failure) {
        // A failed transfer leaves nothing under the scratch name, a body that could not be put in
        // place goes here; a file from before stays at the path.
        QFile::remove(scratch);
        throw *failure;
    }
}

EpubDocument FreeEpubFiles::open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const std::string what = ("cannot read " + path + ": " + file.errorString()).toStdString();
        throw FreeEpubError(what, QFileInfo::exists(path) ? FreeEpubError::Reason::Failed
                                                          : FreeEpubError::Reason::Missing);
    }
    constexpr auto notAnEpub = FreeEpubError::Reason::NotAnEpub;
    // A ZIP's first local header: signature, method, name and extra lengths, then the name;
    // "mimetype" comes first and stored, so its text follows the header as it is.
    const QByteArray header = file.read(30);
    const auto little16 = [&header](int at) {
        return static_cast<int>(static_cast<uchar>(header.at(at))) |
               (static_cast<int>(static_cast<uchar>(header.at(at + 1))) << 8);
    };
    if (header.size() < 30 || !header.startsWith("PK\x03\x04") || little16(8) != 0)
        throw FreeEpubError("the file is not an EPUB container", notAnEpub);
    const QByteArray name = file.read(little16(26));
    file.skip(little16(28));
    if (name != "mimetype" || file.read(kMimeType.size()) != kMimeType)
        throw FreeEpubError("the file is not an EPUB container", notAnEpub);
    EpubDocument document;
    document.path = path;
    try {
        for (const ZipCentralDirectory::Record& record : ZipCentralDirectory::read(file))
            document.entries.append(QString::fromUtf8(record.name));
    } catch (const ZipException& error) {
        throw FreeEpubError(std::string("the EPUB container is damaged: ") + error.what(), notAnEpub);
    }
    if (!document.entries.contains(QStringLiteral("META-INF/container.xml")))
        throw FreeEpubError("the EPUB container has no META-INF/container.xml", notAnEpub);
    return document;
}

} // namespace lumaret
