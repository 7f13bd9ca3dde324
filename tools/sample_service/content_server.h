#pragma once

#include "catalogue.h"
#include "on_demand_archives.h"
#include "router.h"

#include <QByteArray>

namespace lumaret::sample {

// The content servers on the shared port: the file server (/wDrowload.aspx, also under /files),
// the page-image server (/bmo/, /book_cover/, /epub_files/, also under /images), the archive
// server (/covers/, /cache/, /api/download, also under /archive) and the placeholder image
// (/140x190, also under /placeholder).
class ContentServer {
public:
    ContentServer(const Catalogue& catalogue, const QString& dataDir)
        // Archives made from an older catalogue are not reused: the folder names the version.
        : _catalogue(catalogue), _onDemand(catalogue, dataDir + QStringLiteral("/ondemand-v") +
                                                          QString::number(Catalogue::kGeneratorVersion)) {}

    void install(Router& router);

private:
    void fileServer(const httplib::Request& req, httplib::Response& res);
    void pageImage(const httplib::Request& req, httplib::Response& res);
    void cover(const std::string& code, httplib::Response& res);
    void preparedArchive(const httplib::Request& req, httplib::Response& res);
    void onDemandArchive(const httplib::Request& req, httplib::Response& res);
    void epub(const httplib::Request& req, httplib::Response& res);
    // The file of a book by code and name, both checked to be one plain path segment.
    void bookFile(const std::string& code, const std::string& name, httplib::Response& res);
    // Each page file of the benchmark book is its kind's blob made distinct by the page's number
    // (a JPEG comment, a last line), so no two files of the book have the same bytes.
    void benchFile(const std::string& name, httplib::Response& res);

    const Catalogue& _catalogue;
    OnDemandArchives _onDemand;
    // Read once by install(), before any handler runs; handlers only read them.
    QByteArray _benchJpeg;
    QByteArray _benchData;
    QByteArray _benchSections;
};

} // namespace lumaret::sample
