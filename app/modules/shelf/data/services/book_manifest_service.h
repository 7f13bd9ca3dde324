#pragma once

#include "modules/shelf/data/models/parse_xml_result.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace lumaret {

// A manifest that is not a well-formed XML document (cut off, an HTML error page, ...).
class ManifestParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Brings one file of a book into the cache and answers its full path, or nullopt when the file
// cannot be had. The download queue provides it; tests hand in their own.
using BookFileFetch = std::function<QCoro::Task<std::optional<QString>>(QString bookId, QString fileName)>;

// Fetches a book's manifest ("pages.xml", else "<code>.xml") and reads its page count and cover
// name off the UI thread.
class BookManifestService {
public:
    explicit BookManifestService(BookFileFetch fetch);

    // nullopt when the book has no manifest that can be had and read; never throws. A manifest
    // that cannot be read or parsed is deleted so that the next call downloads it again.
    QCoro::Task<std::optional<ParseXmlResult>> loadAndParseManifest(QString bookCode) const;

    // Parses the manifest from its raw bytes, so the document's own encoding declaration (or
    // byte-order mark) decides how its text is decoded. Pure: safe on any thread. Throws
    // ManifestParseError for a malformed document. The plain UTF-8 form is read by
    // ManifestFastScanner, any other well-formed document by ManifestEventReader; what neither
    // vouches for goes to parseXmlWithReader.
    static ParseXmlResult parseXmlInIsolate(const QByteArray& xmlBytes);

    // The same reading done by the full XML reader, for every form a document may take.
    static ParseXmlResult parseXmlWithReader(const QByteArray& xmlBytes);

private:
    BookFileFetch _fetch;
};

} // namespace lumaret
