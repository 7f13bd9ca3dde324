#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <stdexcept>

namespace lumaret {

// One page of a book's page map: the attribute and child-element names of its manifest element
// ("fpage", "fdata", "fmini", "fsections", ...) to their texts.
using PageEntry = QHash<QString, QString>;
// Page index (0-based) to its entry.
using PageMap = QMap<int, PageEntry>;

// A manifest or cached page map that cannot be read: not well-formed, cut off, or of the wrong
// shape. The text says what is wrong and where.
class PageMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a book's page map from its manifest ("pages.xml") and reads and writes the reader's own
// cache of it ("metadata.json"). Pure functions: safe on a worker thread.
class PageMapCodec {
public:
    static QString metadataFileName() { return QStringLiteral("metadata.json"); }

    // The page entries in document order: every element named "page" anywhere (nested ones too),
    // or, when there is none, every "Table2". An entry holds the element's attributes and then
    // its child elements' inner texts, so a child wins over an attribute of the same name.
    // Throws PageMapError for a document that is not well-formed.
    static QList<PageEntry> parseManifest(const QByteArray& xml);

    // {"0": {...}, "1": {...}}: throws PageMapError unless the text is a JSON object whose member
    // names are page indexes (decimal, not negative) and whose values are objects of texts.
    static PageMap decodeMetadata(const QByteArray& json);
    static QByteArray encodeMetadata(const PageMap& pages);
};

} // namespace lumaret
