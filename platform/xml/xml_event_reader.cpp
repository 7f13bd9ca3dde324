#include "platform/xml/xml_event_reader.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <expat.h>

#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace lumaret {

namespace {

// Joins a namespace URI and a local name in expat's expanded names; no XML 1.0 character is U+0001.
constexpr char kNamespaceSeparator = '\x01';

struct ReadState {
    XML_Parser parser = nullptr;
    XmlEventHandler* handler = nullptr;
    bool local = false;
    bool handedOver = false;
    bool utf8Mark = false; // the document starts with a UTF-8 byte-order mark
    std::vector<const char*> localAttributes;

    void handOver() {
        handedOver = true;
        XML_StopParser(parser, XML_FALSE);
    }
    void unless(bool goOn) {
        if (!goOn && !handedOver)
            handOver();
    }
};

ReadState& stateOf(void* data) {
    return *static_cast<ReadState*>(data);
}

// Whether the character at `at` (UTF-8) may only continue a name, not start one: a digit, '-',
// '.', U+00B7, U+0300–U+036F or U+203F–U+2040. Expat has checked the name as a whole.
bool continuesOnly(std::string_view name, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(name[i]); };
    const unsigned char first = byte(at);
    if ((first >= '0' && first <= '9') || first == '-' || first == '.')
        return true;
    if (first == 0xC2 && at + 1 < name.size())
        return byte(at + 1) == 0xB7;
    if ((first == 0xCC || first == 0xCD) && at + 1 < name.size()) {
        const unsigned point = ((first & 0x1Fu) << 6) | (byte(at + 1) & 0x3Fu);
        return point >= 0x300 && point <= 0x36F;
    }
    if (first == 0xE2 && at + 2 < name.size()) {
        const unsigned point =
            ((first & 0x0Fu) << 12) | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu);
        return point == 0x203F || point == 0x2040;
    }
    return false;
}

// At most one colon, not at either end, and the part after it starts as a name does.
// QXmlStreamReader refuses any other name where expat takes every XML name; a document holding
// one is left to QXmlStreamReader, so both readings agree.
bool isQualifiedName(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return true;
    return colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string_view::npos &&
           !continuesOnly(name, colon + 1);
}

bool hasColon(const XML_Char* name) {
    return name && std::strchr(name, ':') != nullptr;
}

bool namesQualified(const XML_Content& content) {
    if (content.name && !isQualifiedName(content.name))
        return false;
    for (unsigned i = 0; i < content.numchildren; ++i) {
        if (!namesQualified(content.children[i]))
            return false;
    }
    return true;
}

std::string_view localPart(const char* name, bool local) {
    std::string_view whole(name);
    if (!local)
        return whole;
    const size_t separator = whole.rfind(kNamespaceSeparator);
    return separator == std::string_view::npos ? whole : whole.substr(separator + 1);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    ReadState& state = stateOf(data);
    if (state.handedOver)
        return;
    if (!state.local) {
        bool qualified = isQualifiedName(name);
        for (const XML_Char** a = attributes; qualified && *a; a += 2)
            qualified = isQualifiedName(a[0]);
        if (!qualified) {
            state.handOver();
            return;
        }
        state.unless(state.handler->startElement(name, attributes));
        return;
    }
    // Expanded attribute names keep their URI; the handler only ever sees local names.
    std::vector<const char*>& localNames = state.localAttributes;
    localNames.clear();
    for (const XML_Char** a = attributes; *a; a += 2) {
        const std::string_view key = localPart(a[0], true);
        localNames.push_back(key.data());
        localNames.push_back(a[1]);
    }
    localNames.push_back(nullptr);
    state.unless(state.handler->startElement(localPart(name, true), localNames.data()));
}

// Expat may still deliver the end of an empty element after the reading was stopped.
void XMLCALL onEnd(void* data, const XML_Char*) {
    ReadState& state = stateOf(data);
    if (state.handedOver)
        return;
    state.unless(state.handler->endElement());
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
    ReadState& state = stateOf(data);
    if (state.handedOver)
        return;
    state.unless(state.handler->characters(std::string_view(text, size_t(length))));
}

// QXmlStreamReader expands declared entities under a limit of its own; such documents are its to read.
void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
    stateOf(data).handOver();
}

void XMLCALL onSkippedEntity(void* data, const XML_Char*, int) {
    stateOf(data).handOver();
}

// QXmlStreamReader wants a processing instruction's target and a notation's name without a
// colon, and the names a document type declares qualified.
void XMLCALL onProcessingInstruction(void* data, const XML_Char* target, const XML_Char*) {
    if (hasColon(target))
        stateOf(data).handOver();
}

// An external subset, which neither reader fetches, makes an undefined entity no error: in
// content expat reports it as skipped, but in an attribute value it drops it without a word
// where QXmlStreamReader keeps the reference as written. Such documents are Qt's to read.
void XMLCALL onDoctype(void* data, const XML_Char* name, const XML_Char* systemId, const XML_Char*, int) {
    if ((name && !isQualifiedName(name)) || systemId)
        stateOf(data).handOver();
}

void XMLCALL onElementDeclaration(void* data, const XML_Char* name, XML_Content* model) {
    ReadState& state = stateOf(data);
    if (!isQualifiedName(name) || !namesQualified(*model))
        state.handOver();
    XML_FreeContentModel(state.parser, model);
}

void XMLCALL onAttributeDeclaration(void* data, const XML_Char* element, const XML_Char* attribute,
                                    const XML_Char*, const XML_Char*, int) {
    if (!isQualifiedName(element) || !isQualifiedName(attribute))
        stateOf(data).handOver();
}

void XMLCALL onNotation(void* data, const XML_Char* name, const XML_Char*, const XML_Char*, const XML_Char*) {
    if (hasColon(name))
        stateOf(data).handOver();
}

// After a UTF-8 byte-order mark QXmlStreamReader reads UTF-8 whatever the declaration names, where
// expat switches to the declared encoding.
void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char* encoding, int) {
    ReadState& state = stateOf(data);
    if (version && std::strcmp(version, "1.0") != 0)
        state.handOver();
    else if (state.utf8Mark && encoding && qstricmp(encoding, "UTF-8") != 0)
        state.handOver();
}

// Encodings expat lacks are read when they take one byte per character (the legacy Thai and
// Windows code pages among them), mapped through Qt's own decoder so both readers see the same
// text; anything else is refused here and read by QXmlStreamReader.
int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    QStringDecoder probe(name, QStringConverter::Flag::Stateless);
    if (!probe.isValid())
        return XML_STATUS_ERROR;
    char bytes[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = char(b);
    const QString all = probe.decode(QByteArrayView(bytes, 256));
    if (all.size() != 256)
        return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) {
        const char16_t c = all[b].unicode();
        if (QChar::isSurrogate(c))
            return XML_STATUS_ERROR;
        // A byte the code page leaves undefined is an encoding error, as QXmlStreamReader has it.
        info->map[b] = c == u'\uFFFD' ? -1 : int(c);
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

} // namespace

bool XmlEventReader::read(QByteArrayView document, Names names, XmlEventHandler& handler) {
    if (document.size() > std::numeric_limits<int>::max())
        return false;
    ReadState state;
    state.local = names == Names::Local;
    state.handler = &handler;
    state.utf8Mark = document.startsWith("\xEF\xBB\xBF");
    state.parser = state.local ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr);
    if (!state.parser)
        return false;
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(state.parser, onCharacters);
    XML_SetEntityDeclHandler(state.parser, onEntityDeclaration);
    XML_SetSkippedEntityHandler(state.parser, onSkippedEntity);
    XML_SetXmlDeclHandler(state.parser, onDeclaration);
    XML_SetProcessingInstructionHandler(state.parser, onProcessingInstruction);
    XML_SetStartDoctypeDeclHandler(state.parser, onDoctype);
    XML_SetElementDeclHandler(state.parser, onElementDeclaration);
    XML_SetAttlistDeclHandler(state.parser, onAttributeDeclaration);
    XML_SetNotationDeclHandler(state.parser, onNotation);
    XML_SetUnknownEncodingHandler(state.parser, onUnknownEncoding, nullptr);
    const XML_Status status = XML_Parse(state.parser, document.data(), int(document.size()), XML_TRUE);
    XML_ParserFree(state.parser);
    return status == XML_STATUS_OK && !state.handedOver;
}

} // namespace lumaret
