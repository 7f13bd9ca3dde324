/*
 * Maps the content routes onto handlers that turn a request into a book code and file name, then
 * answer from the catalogue folder. Page, cover and manifest requests all go through bookFile. It
 * sends the benchmark code to benchFile, and checks any other code and name as single path
 * segments before streaming the file. Prepared archives, on-demand archives and EPUBs each take
 * their own paths. install loads the benchmark blobs before adding its routes, and after that the
 * handlers only read them.
 */
#include "content_server.h"

#include "file_reply.h"
#include "http_reply.h"

#include <QFile>

#include <regex>

namespace lumaret::sample {

namespace {

// An unopenable file gives an empty array, so a missing benchmark blob shows up as empty or
// shortened replies rather than as a failure at start.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG comment segment (FF FE, big-endian length that counts itself) right after the start marker.
QByteArray withJpegComment(const QByteArray& jpeg, const QByteArray& comment) {
    // Anything shorter than the two-byte start marker comes back unchanged, which covers the empty
    // blob readAll gives for a missing file.
    if (jpeg.size() < 2)
        return jpeg;
    // The length field counts its own two bytes: a 20-byte comment gives 22, written as the bytes
    // 0x00 0x16.
    const int length = static_cast<int>(comment.size()) + 2;
    QByteArray segment("\xFF\xFE", 2);
    segment.append(static_cast<char>(length >> 8));
    segment.append(static_cast<char>(length & 0xFF));
    segment.append(comment);
    // The segment goes between the start marker and the rest of the image, so the image data is
    // untouched and only the comment bytes differ.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

void replyBytes(httplib::Response& res, const QByteArray& bytes, const char* type) {
    res.status = 200;
    res.set_content(bytes.constData(), static_cast<std::size_t>(bytes.size()), type);
}

} // namespace

void ContentServer::install(Router& router) {
    // The blobs are read before any route is added, so no handler can run before they are loaded.
    _benchJpeg = readAll(_catalogue.benchPath(QStringLiteral("page.jpg")));
    _benchData = readAll(_catalogue.benchPath(QStringLiteral("page.fdata")));
    _benchSections = readAll(_catalogue.benchPath(QStringLiteral("page.fsections")));
    // The list after each handler gives the other prefix under which the same route is also
    // served.
    router.get("/wDrowload.aspx", [this](const auto& req, auto& res) { fileServer(req, res); }, {"/files"});
    router.get(R"(/bmo/([^/]+)\.bmk/([^/]+))", [this](const auto& req, auto& res) { pageImage(req, res); },
               {"/images"});
    router.get(R"(/book_cover/cover_([^/]+)\.jpg)",
               [this](const auto& req, auto& res) { cover(req.matches[1], res); }, {"/images"});
    router.get(R"(/covers/([^/]+)\.jpg)", [this](const auto& req, auto& res) { cover(req.matches[1], res); },
               {"/archive"});
    router.get(R"(/cache/([^/]+)\.zip)", [this](const auto& req, auto& res) { preparedArchive(req, res); },
               {"/archive"});
    router.get("/api/download", [this](const auto& req, auto& res) { onDemandArchive(req, res); },
               {"/archive"});
    router.get(R"(/epub_files/([^/]+))", [this](const auto& req, auto& res) { epub(req, res); }, {"/images"});
    // Any width-by-height path, such as /140x190, returns the same placeholder file whatever size
    // is asked for.
    router.get(R"(/\d+x\d+)",
               [this](const httplib::Request&, httplib::Response& res) {
                   replyFile(res, _catalogue.placeholderPath());
               },
               {"/placeholder"});
}

void ContentServer::bookFile(const std::string& code, const std::string& name, httplib::Response& res) {
    // The benchmark code is handled before the catalogue lookup, so it never needs a book entry or
    // book folder; only its name is checked.
    if (code == Catalogue::kBenchCode && isSafeSegment(name)) {
        benchFile(name, res);
        return;
    }
    // Both parts must be one plain segment and the code a known book, otherwise 404; with no slash
    // or dot-dot, the joined path stays inside the book's folder.
    if (!isSafeSegment(code) || !isSafeSegment(name) || !_catalogue.byCode(QString::fromStdString(code))) {
        replyError(res, 404, QStringLiteral("Not Found"));
        return;
    }
    const QString bookDir = _catalogue.bookDir(QString::fromStdString(code));
    replyFile(res, bookDir + QLatin1Char('/') + QString::fromStdString(name));
}

void ContentServer::benchFile(const std::string& name, httplib::Response& res) {
    // regex_match must fit the whole name, so only names like .0042_B.jpg with four or more digits
    // match; the digits are kept as match[1].
    static const std::regex image(R"(\.(\d{4,})_[BS]\.jpg)");
    static const std::regex data(R"(\.(\d{4,})\.fdata)");
    static const std::regex sections(R"(\.(\d{4,})\.fsections)");
    std::smatch match;
    // The manifest is the one real file here; every other benchmark name is built from a blob in
    // memory.
    if (name == "pages.xml") {
        replyFile(res, _catalogue.benchPath(QStringLiteral("pages.xml")));
    } else if (std::regex_match(name, match, image)) {
        // The full requested name becomes the JPEG comment, so the _B and _S images of the same
        // page also differ.
        replyBytes(res, withJpegComment(_benchJpeg, QByteArray::fromStdString(name)), "image/jpeg");
    } else if (std::regex_match(name, match, data)) {
        // The data blob gets one last line with the page digits, for example "# page 0042".
        replyBytes(res, _benchData + "# page " + QByteArray::fromStdString(match[1]) + '\n',
                   "application/octet-stream");
    } else if (std::regex_match(name, match, sections)) {
        // The section lines stay as they are; the page's number follows as one more line.
        replyBytes(res, _benchSections + "#" + QByteArray::fromStdString(match[1]) + '\n',
                   "application/octet-stream");
    } else {
        replyError(res, 404, QStringLiteral("Not Found"));
    }
}

void ContentServer::fileServer(const httplib::Request& req, httplib::Response& res) {
    // A missing parameter reads as an empty string, which isSafeSegment rejects, so bookFile
    // answers 404.
    const std::string code = req.get_param_value("pBook");
    std::string name = req.get_param_value("pBookPage");
    // The manifest is also offered under the book code's own name.
    if (name == code + ".xml")
        name = "pages.xml";
    // For example, pBook=AB12 with pBookPage=AB12.xml is served as AB12's pages.xml.
    bookFile(code, name, res);
}

void ContentServer::pageImage(const httplib::Request& req, httplib::Response& res) {
    // Group 1 of the route is the book code and group 2 the file name, as in
    // /bmo/<code>.bmk/<name>.
    bookFile(req.matches[1], req.matches[2], res);
}

void ContentServer::cover(const std::string& code, httplib::Response& res) {
    // Covers are kept in each book folder as tconfig.fcover, which contentTypeFor sends as
    // image/jpeg.
    bookFile(code, "tconfig.fcover", res);
}

void ContentServer::preparedArchive(const httplib::Request& req, httplib::Response& res) {
    const QString code = QString::fromStdString(req.matches[1]);
    const CatalogueBook* book = _catalogue.byCode(code);
    // Only books flagged as having a prepared archive are served, and the URL text is used just
    // for this lookup.
    if (!book || !book->preparedArchive) {
        replyError(res, 404, QStringLiteral("Not Found"));
        return;
    }
    // The path is built from the catalogue's own code rather than from the URL capture.
    replyFile(res, _catalogue.preparedArchivePath(book->code));
}

void ContentServer::onDemandArchive(const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.get_param_value("bookId");
    // A missing bookId and one that is not a single plain segment both get 400, before the code
    // can reach any path.
    if (!isSafeSegment(code)) {
        replyError(res, 400, QStringLiteral("bookId is required"));
        return;
    }
    QString error;
    // archiveFor returns an empty path on failure and fills error, which becomes the 404 detail.
    const QString path = _onDemand.archiveFor(QString::fromStdString(code), &error);
    if (path.isEmpty()) {
        replyError(res, 404, error);
        return;
    }
    replyFile(res, path);
    // Names the download after the requested code, so bookId=AB12 saves as AB12.zip.
    res.set_header("Content-Disposition", "attachment; filename=\"" + code + ".zip\"");
}

void ContentServer::epub(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    // The whole name, prefix included, is checked, so the part after the prefix has no separator
    // either.
    if (!isSafeSegment(name)) {
        replyError(res, 404, QStringLiteral("Not Found"));
        return;
    }
    // "CHUNKED-<name>" serves the same EPUB without announcing its length, as a compressing or
    // streaming server would.
    static const std::string chunked = "CHUNKED-";
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    if (name.rfind(chunked, 0) == 0) {
        // The file is shared with the provider lambda, so it stays open across the calls that
        // stream it.
        auto file =
            std::make_shared<QFile>(_catalogue.epubPath(QString::fromStdString(name.substr(chunked.size()))));
        if (!file->open(QIODevice::ReadOnly)) {
            replyError(res, 404, QStringLiteral("Not Found"));
            return;
        }
        res.status = 200;
        res.set_chunked_content_provider(
            "application/epub+zip", [file](std::size_t, httplib::DataSink& sink) {
                // Ignores the offset and reads the next 64 KiB from the file's own position, so
                // chunks go out in order.
                const QByteArray chunk = file->read(64 * 1024);
                if (chunk.isEmpty()) {
                    // An empty read means end of file, and done() closes the chunked body.
                    sink.done();
                    return true;
                }
                // A failed write returns false, which stops the transfer.
                return sink.write(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            });
        return;
    }
    replyFile(res, _catalogue.epubPath(QString::fromStdString(name)));
}

} // namespace lumaret::sample
