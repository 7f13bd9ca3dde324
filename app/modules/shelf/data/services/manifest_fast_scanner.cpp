#include "modules/shelf/data/services/manifest_fast_scanner.h"

#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

namespace {

using Byte = unsigned char;

// Deeper documents are legal but unheard of among manifests; the full reader takes them.
constexpr size_t kMaxDepth = 256;

bool isSpace(Byte c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII names only and no ':' (a namespace prefix changes what the full reader calls the element).
bool isNameStart(Byte c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(Byte c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Length of the valid UTF-8 sequence at p, 0 when it is invalid or encodes a character that the
// scanner leaves to the full reader (C1 controls, non-characters).
size_t utf8Length(const Byte* p, const Byte* end) {
    const Byte c0 = p[0];
    const auto cont = [&](size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (c0 < 0xC2)
        return 0;
    if (c0 < 0xE0) {
        if (!cont(1))
            return 0;
        const unsigned cp = (unsigned(c0 & 0x1F) << 6) | (p[1] & 0x3F);
        return cp < 0xA0 ? 0 : 2;
    }
    if (c0 < 0xF0) {
        if (!cont(1) || !cont(2))
            return 0;
        const unsigned cp = (unsigned(c0 & 0x0F) << 12) | (unsigned(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp >= 0xFFFE)
            return 0;
        return 3;
    }
    if (c0 < 0xF5) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned cp = (unsigned(c0 & 0x07) << 18) | (unsigned(p[1] & 0x3F) << 12) |
                            (unsigned(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF || (cp & 0xFFFE) == 0xFFFE)
            return 0;
        return 4;
    }
    return 0;
}

// Plain text and attribute-value bytes: 1 ordinary, 0 needs a closer look.
struct ByteClasses {
    bool plain[256] = {};
    constexpr ByteClasses() {
        for (int c = 0x20; c < 0x7F; ++c)
            plain[c] = true;
        plain[int('\t')] = plain[int('\n')] = true;
        plain[int('<')] = plain[int('&')] = plain[int(']')] = false;
    }
};
constexpr ByteClasses kClasses;

// The text of an element, as the full reader delivers it. QString::fromUtf8 drops a leading
// U+FEFF as if it were a byte-order mark; inside an element it is an ordinary character.
QString decodeText(const std::string& text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), qsizetype(text.size())));
}

class Scanner {
public:
    explicit Scanner(QByteArrayView xml)
        : _p(reinterpret_cast<const Byte*>(xml.data())), _end(_p + xml.size()) {}

    std::optional<ParseXmlResult> run() {
        if (!prolog() || !at('<'))
            return std::nullopt;
        // The root element, then everything inside it.
        do {
            if (!tag())
                return std::nullopt;
            if (_open.empty())
                break;
            if (!text())
                return std::nullopt;
        } while (true);
        skipSpace();
        if (_p != _end)
            return std::nullopt; // something after the root: the full reader names the fault
        return result();
    }

private:
    struct Open {
        std::string_view name;
        long long table; // index of the Table2 this element is, -1 otherwise
        bool hasPage;
    };
    struct Capture {
        size_t depth; // the open-element count at which the capture ends
        std::string text;
        bool cover; // else the first page number of table `table`
        long long table;
    };

    bool at(Byte c) const { return _p < _end && *_p == c; }

    bool literal(std::string_view s) {
        if (size_t(_end - _p) < s.size() || std::memcmp(_p, s.data(), s.size()) != 0)
            return false;
        _p += s.size();
        return true;
    }

    bool skipSpace() {
        const Byte* start = _p;
        while (_p < _end && isSpace(*_p))
            ++_p;
        return _p != start;
    }

    std::string_view name() {
        const Byte* start = _p;
        if (_p >= _end || !isNameStart(*_p))
            return {};
        while (_p < _end && isNameChar(*_p))
            ++_p;
        const std::string_view n(reinterpret_cast<const char*>(start), size_t(_p - start));
        // Names starting with "xml" are reserved; the full reader decides about them.
        if (n.size() >= 3 && (n[0] | 0x20) == 'x' && (n[1] | 0x20) == 'm' && (n[2] | 0x20) == 'l')
            return {};
        return n;
    }

    // A quoted value of plain characters; returns it without the quotes.
    std::optional<std::string_view> quoted() {
        if (_p >= _end || (*_p != '"' && *_p != '\''))
            return std::nullopt;
        const Byte quote = *_p++;
        const Byte* start = _p;
        while (_p < _end && *_p != quote) {
            const Byte c = *_p;
            if (kClasses.plain[c] || c == ']' || c == '\r') {
                ++_p;
            } else if (c >= 0x80) {
                const size_t n = utf8Length(_p, _end);
                if (n == 0)
                    return std::nullopt;
                _p += n;
            } else {
                return std::nullopt; // '<', '&', control characters
            }
        }
        if (_p >= _end)
            return std::nullopt;
        const std::string_view value(reinterpret_cast<const char*>(start), size_t(_p - start));
        ++_p;
        return value;
    }

    bool eq() {
        skipSpace();
        if (!at('='))
            return false;
        ++_p;
        skipSpace();
        return true;
    }

    // Byte-order mark, XML declaration and the white space before the root element.
    bool prolog() {
        literal("\xEF\xBB\xBF");
        if (literal("<?xml")) {
            if (!skipSpace() || !literal("version") || !eq())
                return false;
            const auto version = quoted();
            if (!version || *version != "1.0")
                return false;
            bool spaced = skipSpace();
            if (spaced && literal("encoding")) {
                if (!eq())
                    return false;
                const auto encoding = quoted();
                if (!encoding || encoding->size() != 5)
                    return false;
                const std::string_view e = *encoding;
                // Only UTF-8 is read here; every other declared encoding goes to the full reader.
                if ((e[0] | 0x20) != 'u' || (e[1] | 0x20) != 't' || (e[2] | 0x20) != 'f' || e[3] != '-' ||
                    e[4] != '8')
                    return false;
                spaced = skipSpace();
            }
            if (spaced && literal("standalone")) {
                if (!eq())
                    return false;
                const auto standalone = quoted();
                if (!standalone || (*standalone != "yes" && *standalone != "no"))
                    return false;
                skipSpace();
            }
            if (!literal("?>"))
                return false;
        }
        skipSpace();
        return true;
    }

    // Text between tags inside the root element, up to the next '<'.
    bool text() {
        const Byte* start = _p;
        bool cr = false;
        while (_p < _end) {
            const Byte c = *_p;
            if (kClasses.plain[c]) {
                ++_p;
            } else if (c == '<') {
                break;
            } else if (c == '\r') {
                cr = true; // line ends are normalised by the full reader
                ++_p;
            } else if (c >= 0x80) {
                const size_t n = utf8Length(_p, _end);
                if (n == 0)
                    return false;
                _p += n;
            } else {
                return false; // '&', ']' (a stray "]]>"), control characters
            }
        }
        if (_p >= _end)
            return false; // cut off inside the root
        if (!_captures.empty() && _p != start) {
            if (cr)
                return false;
            for (Capture& c : _captures)
                c.text.append(reinterpret_cast<const char*>(start), size_t(_p - start));
        }
        return true;
    }

    // One start, end or empty-element tag at '<'.
    bool tag() {
        ++_p;
        if (at('/')) {
            ++_p;
            const std::string_view n = name();
            if (n.empty() || _open.empty() || n != _open.back().name)
                return false;
            skipSpace();
            if (!at('>'))
                return false;
            ++_p;
            endElement();
            return true;
        }
        const std::string_view n = name();
        if (n.empty())
            return false; // '<!', '<?', or a name the full reader must judge
        _attributes.clear();
        while (true) {
            const bool spaced = skipSpace();
            if (at('>')) {
                ++_p;
                return startElement(n);
            }
            if (at('/')) {
                ++_p;
                if (!at('>'))
                    return false;
                ++_p;
                if (!startElement(n))
                    return false;
                endElement();
                return true;
            }
            if (!spaced)
                return false;
            const std::string_view attribute = name();
            if (attribute.empty() || attribute.substr(0, 5) == "xmlns")
                return false;
            if (!eq() || !quoted())
                return false;
            for (const std::string_view seen : _attributes) {
                if (seen == attribute)
                    return false; // redefined: not well-formed
            }
            _attributes.push_back(attribute);
        }
    }

    bool startElement(std::string_view n) {
        if (_open.size() >= kMaxDepth)
            return false;
        if (n == "Table2") {
            _anyTable = true;
            _lastTable = _tables;
            _lastTablePage.clear();
            _open.push_back({n, _tables++, false});
            return true;
        }
        if (n == "fpage" && !_open.empty() && _open.back().table >= 0 && !_open.back().hasPage) {
            _open.back().hasPage = true;
            ++_counted;
            _captures.push_back({_open.size(), {}, false, _open.back().table});
        } else if (n == "fcover" && !_coverFound && !_coverOpen) {
            _coverOpen = true;
            _captures.push_back({_open.size(), {}, true, -1});
        }
        _open.push_back({n, -1, false});
        return true;
    }

    void endElement() {
        _open.pop_back();
        while (!_captures.empty() && _captures.back().depth == _open.size()) {
            Capture& done = _captures.back();
            if (done.cover) {
                _cover = std::move(done.text);
                _coverFound = true;
                _coverOpen = false;
            } else if (done.table == _lastTable) {
                _lastTablePage = std::move(done.text);
            }
            _captures.pop_back();
        }
    }

    ParseXmlResult result() const {
        ParseXmlResult r;
        if (_coverFound)
            r.coverFileName = _cover.empty() ? QString() : decodeText(_cover);
        int lastPage = 0;
        if (_anyTable) {
            // The same reading of the number as the full reader's result gets.
            bool ok = false;
            lastPage = decodeText(_lastTablePage).trimmed().toInt(&ok);
            if (!ok)
                lastPage = 0;
        }
        r.totalPages = lastPage > 0 ? lastPage : _counted;
        return r;
    }

    const Byte* _p;
    const Byte* _end;
    std::vector<Open> _open;
    std::vector<Capture> _captures;
    std::vector<std::string_view> _attributes;
    std::string _cover;
    std::string _lastTablePage;
    bool _coverFound = false;
    bool _coverOpen = false;
    bool _anyTable = false;
    int _counted = 0;
    long long _tables = 0;
    long long _lastTable = -1;
};

} // namespace

std::optional<ParseXmlResult> ManifestFastScanner::scan(QByteArrayView xml) {
    return Scanner(xml).run();
}

} // namespace lumaret
