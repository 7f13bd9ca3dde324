#pragma once

#include "modules/shelf/data/models/parse_xml_result.h"

#include <QByteArrayView>

#include <optional>

namespace lumaret {

// Reads the page count and cover name of a manifest straight from its bytes, for the plain form
// the file servers write: UTF-8 (with or without a byte-order mark and a version 1.0 declaration),
// elements, attributes and text. It answers nullopt as soon as the document holds anything else
// (another encoding, an entity or character reference, CDATA, a comment, a processing instruction,
// a DOCTYPE, a namespace prefix, an unusual character) or is not well-formed; the caller then reads
// it with the full XML reader, which gives the same answer or the exact error. Pure: safe on any
// thread.
class ManifestFastScanner {
public:
    static std::optional<ParseXmlResult> scan(QByteArrayView xml);
};

} // namespace lumaret
