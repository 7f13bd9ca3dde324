#pragma once

#include "modules/shelf/presentation/managers/page_entry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

#include <stdexcept>
#include <stop_token>

namespace lumaret {

// Page index (0-based) to its entry.
using PageMap = QMap<int, PageEntry>;

// A manifest or cached page map that cannot be read: not well-formed, cut off, of the wrong
// shape, or larger than its reading may grow. The text says what is wrong and where.
class PageMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reading was given up because its reader went away; the document itself may be fine.
class PageMapStopped : public PageMapError {
public:
    PageMapStopped() : PageMapError("manifest reading stopped: its reader has closed") {}
};

// Reads a book's page map from its manifest ("pages.xml") and reads and writes the reader's own
// cache of it ("metadata.json"). Pure functions: safe on a worker thread. Each reads in one pass
// and holds little beyond the document and the entries it answers.
class PageMapCodec {
public:
    static QString metadataFileName() { return QStringLiteral("metadata.json"); }

    // The page entries in document order: every element named "page" anywhere (nested ones too),
    // or, when there is none, every "Table2". An entry holds the element's attributes and then
    // its child elements' inner texts (all text and character data below the child), so a child
    // wins over an attribute of the same name. Names are taken as written, prefixes included.
    // Throws PageMapError for a document that is not well-formed, and for one whose entries
    // would repeat its texts many times over (nested pages inside pages). Linear in the document,
    // however many pages or fields it holds. Throws PageMapStopped soon after `stop` is requested.
    static QList<PageEntry> parseManifest(QByteArrayView xml, std::stop_token stop = {});

    // The same reading done by QXmlStreamReader, for the documents that parseManifest leaves to
    // it (declared entities, exotic encodings) and for the exact error of a broken one.
    static QList<PageEntry> parseManifestWithReader(QByteArrayView xml, std::stop_token stop = {});

    // {"0": {...}, "1": {...}}: throws PageMapError unless the text is a JSON object whose member
    // names are exactly the page indexes 0 to n-1 (decimal, each once, in any order) and whose
    // values are objects of texts. Texts come back exactly as written, U+FEFF included.
    static PageMap decodeMetadata(QByteArrayView json);
    // Pages in index order; linear in the size of the map.
    static QByteArray encodeMetadata(const PageMap& pages);
};

} // namespace lumaret
