/*
 * Converts a book manifest (XML) into page entries, and converts page maps to and from the cache's
 * JSON. `parseManifest` reads the XML with expat through `ExpatCollector`. If expat fails without
 * the collector having recorded an error, it rereads the XML with `QXmlStreamReader`. Both readers
 * feed the same `EntryCollector` template, which builds an entry for each "page" element (or for
 * each "Table2" element when there are no pages) from its attributes and the texts of its
 * children. Building is bounded by a byte budget and can be cancelled through a stop token.
 * `MetadataReader` is a strict hand-written JSON reader whose input must cover page indices
 * 0..n−1, and `encodeMetadata` writes that same shape.
 */
#include "modules/shelf/presentation/managers/page_map_codec.h"

#include "platform/xml/xml_event_reader.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumaret {

namespace {

// --- The manifest ---

// Entries, their fields and texts may take this many bytes per byte of the document, plus a
// little: a manifest holds each text once, so only pages nested inside pages come near it.
constexpr qint64 kBytesPerDocumentByte = 6;
// The slack gives small documents room: a 1000-byte manifest may use 6·1000 + 1048576 bytes.
constexpr qint64 kBudgetSlack = 1 << 20;
// What a page entry and a field cost beyond their texts, for the budget above.
constexpr qint64 kEntryCost = 64;
constexpr qint64 kFieldCost = 48;

// Keeps one copy of each element and attribute name, so thousands of entries share them. A
// manifest uses a handful of names: a short list beats hashing them, and names past the list's
// end are simply not shared.
class NameTable {
public:
    // Comparing raw bytes first means a repeated name is not decoded again. Names beyond the first
    // 32 are decoded on every call.
    QString of(std::string_view utf8) {
        for (const auto& [raw, name] : _names) {
            if (raw == utf8)
                return name;
        }
        QString name = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        if (_names.size() < kShared)
            _names.emplace_back(std::string(utf8), name);
        return name;
    }
    // Names arriving as UTF-16 are stored with an empty raw form, so they are matched only by
    // their decoded text.
    QString of(QStringView name) {
        for (const auto& [raw, known] : _names) {
            if (known == name)
                return known;
        }
        QString copy = name.toString();
        if (_names.size() < kShared)
            _names.emplace_back(std::string(), copy);
        return copy;
    }

private:
    static constexpr size_t kShared = 32;
    std::vector<std::pair<std::string, QString>> _names;
};

bool isNamed(std::string_view name, const char* wanted) {
    return name == wanted;
}
bool isNamed(QStringView name, const char* wanted) {
    return name == QLatin1StringView(wanted);
}

// Text as the reader delivers it: UTF-8 from expat, UTF-16 from QXmlStreamReader.
QString textOf(const std::string& utf8, size_t from) {
    // QString::fromUtf8 would drop a leading U+FEFF as if it were a byte-order mark.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // The text starts at `from`, where the capturing element began, and runs to the end of the
    // log, so it includes the text of nested elements.
    return decoder(QByteArrayView(utf8.data() + from, qsizetype(utf8.size() - from)));
}
QString textOf(const QString& utf16, size_t from) {
    return utf16.mid(qsizetype(from));
}
size_t sizeOf(const std::string& text) {
    return text.size();
}
size_t sizeOf(const QString& text) {
    return size_t(text.size());
}

// Builds the page entries from a document's events in one pass. Every child of a page element
// captures the text below it from a shared log of the text seen since the outermost open
// capture began, so nested captures cost no copies until they close.
template <class Text> class EntryCollector {
public:
    EntryCollector(qsizetype documentSize, std::stop_token stop)
        : _budget(kBytesPerDocumentByte * documentSize + kBudgetSlack), _stop(std::move(stop)) {
        // Checked here as well, so that a parse requested after cancellation throws before reading
        // anything.
        stopWhenAsked();
    }

    template <class Name> void start(Name name, const QList<std::pair<QString, QString>>& attributes) {
        stopWhenAsked();
        Frame frame;
        // Only direct children of a page element capture text, keyed by their own interned name. A
        // page nested inside a page is captured as a field of the outer one and also becomes an
        // entry itself.
        if (!_open.empty() && _open.back().entry) {
            frame.capturing = true;
            frame.owner = _open.back().entry;
            frame.key = _names.of(name);
            frame.from = sizeOf(_log);
            ++_captures;
        }
        QList<PageEntry>* list = nullptr;
        if (isNamed(name, "page"))
            list = &_pages;
        else if (isNamed(name, "Table2"))
            list = &_tables;
        if (list) {
            charge(kEntryCost);
            PageEntry entry;
            for (const auto& [key, value] : attributes) {
                // Texts are charged at 2 bytes per UTF-16 unit: a 10-character attribute costs 48
                // + 20 = 68.
                charge(kFieldCost + 2 * value.size());
                entry.insert(key, value);
            }
            list->append(std::move(entry));
            // An entry is located by its list and index rather than by a pointer, because
            // appending to the `QList` can move its elements.
            frame.entry = Owner{list, list->size() - 1};
        }
        _open.push_back(std::move(frame));
    }

    template <class Piece> void characters(const Piece& piece) {
        // Text outside any open capture is dropped, so text between page elements costs nothing.
        if (_captures > 0)
            _log += piece;
    }

    void end() {
        Frame frame = std::move(_open.back());
        _open.pop_back();
        if (!frame.capturing)
            return;
        // For <page><a>x<b>y</b>z</a></page>, `b` captures nothing because its parent `a` is not
        // an entry, and `a` gets "xyz".
        QString value = textOf(_log, frame.from);
        charge(kFieldCost + 2 * value.size());
        (*frame.owner.list)[frame.owner.index].insert(frame.key, std::move(value));
        // With no capture open, the log is emptied, so it only ever holds text since the outermost
        // open capture began.
        if (--_captures == 0)
            _log = Text();
    }

    NameTable& names() { return _names; }

    // "Table2" entries are used only when the document has no "page" element at all.
    QList<PageEntry> take() { return _pages.isEmpty() ? std::move(_tables) : std::move(_pages); }

private:
    struct Owner {
        QList<PageEntry>* list = nullptr;
        qsizetype index = 0;
        explicit operator bool() const { return list != nullptr; }
    };
    struct Frame {
        Owner entry; // the page entry this element is, if it is one
        bool capturing = false;
        Owner owner; // the entry whose child this element is
        QString key;
        size_t from = 0;
    };

    // A manifest at the download ceiling takes a worker a while; a closed reader wants none of it.
    void stopWhenAsked() const {
        if (_stop.stop_requested())
            throw PageMapStopped();
    }

    void charge(qint64 bytes) {
        _budget -= bytes;
        // Exceeding the budget ends the whole parse. Entries built so far are not returned.
        if (_budget < 0)
            throw PageMapError("manifest repeats its page texts beyond what a page map may hold");
    }

    NameTable _names;
    std::vector<Frame> _open;
    Text _log;
    int _captures = 0;
    qint64 _budget;
    std::stop_token _stop;
    QList<PageEntry> _pages;
    QList<PageEntry> _tables;
};

// The collector behind expat's C callbacks: an error is kept and the reading stopped, since
// no exception may cross expat.
class ExpatCollector final : public XmlEventHandler {
public:
    ExpatCollector(qsizetype documentSize, std::stop_token stop)
        : _collector(documentSize, std::move(stop)) {}

    bool startElement(std::string_view name, const char* const* attributes) override {
        return guarded([&] {
            _attributes.clear();
            // Attributes come as a null-terminated array of name, value pairs. Each value gets a
            // fresh decoder, so one value's decoding state never carries over to the next.
            for (const char* const* a = attributes; *a; a += 2) {
                QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
                _attributes.append(
                    {_collector.names().of(std::string_view(a[0])), decoder(QByteArrayView(a[1]))});
            }
            _collector.start(name, _attributes);
        });
    }
    bool endElement() override {
        return guarded([&] { _collector.end(); });
    }
    bool characters(std::string_view text) override {
        return guarded([&] { _collector.characters(text); });
    }

    // The error that stopped the reading, if one did.
    void rethrow() const {
        if (_error)
            std::rethrow_exception(_error);
    }
    QList<PageEntry> take() { return _collector.take(); }

private:
    // Returning false tells the reader to stop. The exception is kept for `rethrow`, which is why
    // `parseManifest` can tell a collector error from a reader failure.
    template <class F> bool guarded(F work) {
        try {
            work();
            return true;
        } catch (...) {
            _error = std::current_exception();
            return false;
        }
    }

    EntryCollector<std::string> _collector;
    QList<std::pair<QString, QString>> _attributes;
    std::exception_ptr _error;
};

// --- The cache ---

[[noreturn]] void unreadable(qsizetype offset, const char* what) {
    throw PageMapError(QStringLiteral("page map is not JSON at offset %1: %2")
                           .arg(offset)
                           .arg(QString::fromUtf8(what))
                           .toStdString());
}

// The one shape the cache takes, read strictly: {"<index>": {"<key>": "<text>", ...}, ...}.
class MetadataReader {
public:
    explicit MetadataReader(QByteArrayView json)
        : _begin(json.data()), _p(_begin), _end(_begin + json.size()) {}

    PageMap read() {
        std::vector<std::pair<int, PageEntry>> members;
        space();
        // A byte that begins some other JSON value is reported as "not a JSON object"; any other
        // byte falls through to `expect`, which reports an offset. '\0' is excluded because
        // `strchr` would match the string's terminator.
        if (_p < _end && *_p != '{' && *_p != '\0' && std::strchr("[\"tfn-0123456789", *_p))
            throw PageMapError("page map is not a JSON object");
        expect('{');
        space();
        // An empty object decodes to an empty map.
        if (!take('}')) {
            do {
                space();
                const int index = pageIndex();
                space();
                expect(':');
                space();
                // Running out of input here is not reported at this point: `entry()`'s
                // `expect('{')` reports it with an offset.
                if (_p < _end && *_p != '{')
                    throw PageMapError("page map entry is not an object: " + std::to_string(index));
                members.emplace_back(index, entry());
                space();
            } while (take(','));
            expect('}');
        }
        space();
        // Only whitespace may follow the closing brace. Any other byte, including a second object,
        // is rejected.
        if (_p != _end)
            unreadable(offset(), "text after the page map");
        return ordered(std::move(members));
    }

private:
    qsizetype offset() const { return qsizetype(_p - _begin); }

    void space() {
        while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }
    bool take(char c) {
        if (_p < _end && *_p == c) {
            ++_p;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) {
            // The message is built in a local array because the expected character is known only
            // at run time.
            const char what[] = {'e', 'x', 'p', 'e', 'c', 't', 'e', 'd', ' ', '\'', c, '\'', '\0'};
            unreadable(offset(), what);
        }
    }

    // A JSON string into `out` (emptied first), with every escape and no raw control character.
    void string(QString& out) {
        // Resizing to zero keeps `_scratch`'s buffer, so it is reused for every member key.
        out.resize(0);
        expect('"');
        for (;;) {
            const char* run = _p;
            // A run stops only at an ASCII byte, so a valid multi-byte sequence is never split
            // between two decoder calls.
            while (_p < _end && *_p != '"' && *_p != '\\' && static_cast<unsigned char>(*_p) >= 0x20)
                ++_p;
            if (_p > run)
                out += _decoder(QByteArrayView(run, _p - run));
            if (_decoder.hasError())
                unreadable(offset(), "a text that is not UTF-8");
            if (_p == _end)
                unreadable(offset(), "a text that does not end");
            if (*_p == '"') {
                ++_p;
                return;
            }
            // A byte below 0x20 ends the run; JSON allows control characters only in escaped form.
            if (*_p != '\\')
                unreadable(offset(), "a control character in a text");
            ++_p;
            if (_p == _end)
                unreadable(offset(), "a text that does not end");
            switch (*_p++) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u':
                unicodeEscape(out);
                break;
            default:
                unreadable(offset(), "an unknown escape");
            }
        }
    }

    // Takes exactly four hexadecimal digits of either case: "00E9" gives 0xE9.
    char16_t hex4() {
        if (_end - _p < 4)
            unreadable(offset(), "a short \\u escape");
        char16_t value = 0;
        for (int i = 0; i < 4; ++i, ++_p) {
            const char c = *_p;
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                unreadable(offset(), "a \\u escape that is not hexadecimal");
            value = char16_t(value * 16 + digit);
        }
        return value;
    }

    // Escaped surrogates must pair up: a lone half is no character a manifest could hold.
    void unicodeEscape(QString& out) {
        const char16_t unit = hex4();
        if (QChar::isLowSurrogate(unit))
            unreadable(offset(), "a lone surrogate");
        out += QChar(unit);
        if (!QChar::isHighSurrogate(unit))
            return;
        if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
            unreadable(offset(), "a lone surrogate");
        _p += 2;
        const char16_t low = hex4();
        if (!QChar::isLowSurrogate(low))
            unreadable(offset(), "a lone surrogate");
        out += QChar(low);
    }

    int pageIndex() {
        const qsizetype at = offset();
        string(_scratch);
        const QString& key = _scratch;
        const bool digits =
            !key.isEmpty() && key.size() <= 10 &&
            std::all_of(key.begin(), key.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool fits = false;
        const int index = digits ? key.toInt(&fits) : -1;
        // The index must be plain decimal that fits an int, without a leading zero except for "0"
        // itself. "007" is rejected, and so is "2147483648": it has 10 digits but does not fit.
        if (!digits || !fits || (key.size() > 1 && key.front() == u'0'))
            throw PageMapError(("page map member is not a page index: " + key.left(24)).toStdString() +
                               " at offset " + std::to_string(at));
        return index;
    }

    PageEntry entry() {
        PageEntry entry;
        expect('{');
        space();
        if (take('}'))
            return entry;
        do {
            space();
            string(_scratch);
            // Field names are interned, so every entry shares one copy of a name such as "fpage".
            const QString key = _names.of(QStringView(_scratch));
            space();
            expect(':');
            space();
            // Field values must be strings; numbers, literals, arrays and objects are rejected.
            if (_p < _end && *_p != '"')
                throw PageMapError(("page map field is not a text: " + key.left(24)).toStdString());
            QString value;
            string(value);
            // A key repeated inside one entry keeps its last value, in its first position.
            entry.insert(key, std::move(value));
            space();
        } while (take(','));
        expect('}');
        return entry;
    }

    PageMap ordered(std::vector<std::pair<int, PageEntry>> members) {
        const qsizetype count = qsizetype(members.size());
        std::vector<std::optional<PageEntry>> byIndex(members.size());
        // Indices must be exactly 0..n−1: with keys "0" and "2", index 2 is not below the count of
        // 2 and is rejected. Distinct indices below n fill every slot, so the second loop always
        // reads a set value.
        for (auto& [index, entry] : members) {
            if (index >= count)
                throw PageMapError("page map skips pages: index " + std::to_string(index) + " of " +
                                   std::to_string(count) + " entries");
            if (byIndex[size_t(index)])
                throw PageMapError("page map repeats page " + std::to_string(index));
            byIndex[size_t(index)] = std::move(entry);
        }
        PageMap pages;
        for (size_t i = 0; i < byIndex.size(); ++i)
            pages.insert(pages.cend(), int(i), *std::move(byIndex[i]));
        return pages;
    }

    const char* _begin;
    const char* _p;
    const char* _end;
    QStringDecoder _decoder{QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    QString _scratch;
    NameTable _names;
};

void appendEscaped(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBB &&
                   static_cast<unsigned char>(utf8[i + 2]) == 0xBF) {
            // U+FEFF escaped, so no JSON reader can mistake it for a byte-order mark.
            out += "\\ufeff";
            // Skips the two remaining bytes of the EF BB BF sequence.
            i += 2;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

} // namespace

QList<PageEntry> PageMapCodec::parseManifest(QByteArrayView xml, std::stop_token stop) {
    ExpatCollector collector(xml.size(), stop);
    // When the read fails, an error recorded by the collector (a `PageMapError` or
    // `PageMapStopped`) is rethrown. Otherwise the document is read again by the Qt reader.
    if (XmlEventReader::read(xml, XmlEventReader::Names::Qualified, collector))
        return collector.take();
    collector.rethrow();
    return parseManifestWithReader(xml, std::move(stop));
}

QList<PageEntry> PageMapCodec::parseManifestWithReader(QByteArrayView xml, std::stop_token stop) {
    QXmlStreamReader reader(xml.toByteArray());
    // Element and attribute names stay qualified, as in the expat read, so only an element named
    // exactly "page" or "Table2" becomes an entry.
    reader.setNamespaceProcessing(false);
    EntryCollector<QString> collector(xml.size(), std::move(stop));
    QList<std::pair<QString, QString>> attributes;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            attributes.clear();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.append(
                    {collector.names().of(attribute.qualifiedName()), attribute.value().toString()});
            collector.start(reader.qualifiedName(), attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            collector.end();
            break;
        case QXmlStreamReader::Characters:
            collector.characters(reader.text());
            break;
        default:
            break;
        }
    }
    // The error is checked only after the loop. Entries collected before it are discarded with the
    // collector.
    if (reader.hasError())
        throw PageMapError(QStringLiteral("manifest is not well-formed at line %1, column %2: %3")
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber())
                               .arg(reader.errorString())
                               .toStdString());
    return collector.take();
}

PageMap PageMapCodec::decodeMetadata(QByteArrayView json) {
    return MetadataReader(json).read();
}

// Writes compact JSON with keys in map order and fields in insertion order: page 0 with fpage "a"
// becomes {"0":{"fpage":"a"}}. `decodeMetadata` reads the output back only when the keys run from
// 0 without gaps.
QByteArray PageMapCodec::encodeMetadata(const PageMap& pages) {
    QByteArray out;
    out += '{';
    bool first = true;
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += QByteArray::number(it.key());
        out += "\":{";
        bool firstField = true;
        for (const PageEntry::Field& field : it->fields()) {
            if (!firstField)
                out += ',';
            firstField = false;
            appendEscaped(out, field.key);
            out += ':';
            appendEscaped(out, field.value);
        }
        out += '}';
    }
    out += '}';
    return out;
}

} // namespace lumaret
