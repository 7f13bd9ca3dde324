#pragma once

#include <QByteArrayView>

#include <string_view>

namespace lumaret {

// Receives the events of one document. Names and texts are UTF-8 and borrowed for the call only.
// Each answers false to stop the reading (then read() answers false); none may throw, since expat
// is C and an exception cannot cross it.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    // `attributes` holds name, value, name, value, ... and ends with nullptr.
    virtual bool startElement(std::string_view name, const char* const* attributes) = 0;
    virtual bool endElement() = 0;
    // A piece of the text of the open element (text and character data alike); one run of text
    // may come in several pieces.
    virtual bool characters(std::string_view text) = 0;
};

// Reads a whole document with expat: one pass over the bytes, memory a small part of the
// document. Pure: safe on any thread.
class XmlEventReader {
public:
    // Qualified: element and attribute names as written ("n:page"). Local: namespaces are
    // processed, undeclared prefixes are errors, and names lose their prefix ("page").
    enum class Names { Qualified, Local };

    // True when the document is well-formed and every event was delivered. False when the
    // handler stopped the reading, when expat refuses the document, or when the document takes a
    // reading that QXmlStreamReader makes its own way: entity declarations with their expansion
    // limit, entities left unread, an external document type (whose undefined entities expat
    // drops from attribute values), an XML version other than 1.0, an encoding expat lacks that is
    // not one byte per character, a UTF-8 byte-order mark before a declared encoding other than
    // UTF-8, a name QXmlStreamReader refuses but expat takes (such as "a:b:c", or a processing
    // instruction "<?a:b?>"). The caller then reads it with QXmlStreamReader, which gives the
    // answer or names the fault. Events already delivered before a false must be discarded.
    static bool read(QByteArrayView document, Names names, XmlEventHandler& handler);
};

} // namespace lumaret
