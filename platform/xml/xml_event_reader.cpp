#include "platform/xml/xml_event_reader.h"

#include <QString>
#include <QStringDecoder>

#include <expat.h>

#include <cstring>
#include <limits>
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

std::string_view localPart(const char* name, bool local) {
    std::string_view whole(name);
    if (!local)
        return whole;
    const size_t separator = whole.rfind(kNamespaceSeparator);
    return separator == std::string_view::npos ? whole : whole.substr(separator + 1);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    ReadState& state = stateOf(data);
    if (!state.local) {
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

void XMLCALL onEnd(void* data, const XML_Char*) {
    ReadState& state = stateOf(data);
    state.unless(state.handler->endElement());
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
    ReadState& state = stateOf(data);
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

void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char*, int) {
    if (version && std::strcmp(version, "1.0") != 0)
        stateOf(data).handOver();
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
    state.parser = state.local ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr);
    if (!state.parser)
        return false;
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(state.parser, onCharacters);
    XML_SetEntityDeclHandler(state.parser, onEntityDeclaration);
    XML_SetSkippedEntityHandler(state.parser, onSkippedEntity);
    XML_SetXmlDeclHandler(state.parser, onDeclaration);
    XML_SetUnknownEncodingHandler(state.parser, onUnknownEncoding, nullptr);
    const XML_Status status = XML_Parse(state.parser, document.data(), int(document.size()), XML_TRUE);
    XML_ParserFree(state.parser);
    return status == XML_STATUS_OK && !state.handedOver;
}

} // namespace lumaret
