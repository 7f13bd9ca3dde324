#pragma once

#include "modules/shelf/data/models/parse_xml_result.h"

#include <QByteArrayView>

#include <optional>

namespace lumaret {

// Reads the page count and cover name of any manifest through expat in one pass, by the rules
// of BookManifestService::parseXmlWithReader (namespaces processed, names compared without their
// prefix). Answers nullopt when expat cannot vouch for the document (not well-formed, declared
// entities, an encoding of its own): the caller then reads it with the full XML reader, which
// gives the same answer or the exact error. Pure: safe on any thread.
class ManifestEventReader {
public:
    static std::optional<ParseXmlResult> read(QByteArrayView xml);
};

} // namespace lumaret
