#include "modules/shelf/data/services/manifest_event_reader.h"

#include "platform/xml/xml_event_reader.h"

#include <QString>
#include <QStringDecoder>

#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

namespace {

// The counting of BookManifestService::parseXmlWithReader over expat's events. The texts being
// captured (a cover name, the first page number of each record) share one log of the text seen
// since the outermost capture opened, so nested captures cost no copies; a text is decoded only
// when it is the one kept.
class ManifestCounter final : public XmlEventHandler {
public:
    bool startElement(std::string_view name, const char* const*) override {
        if (name == "Table2") {
            _anyTable = true;
            _lastTable = _tables;
            _lastTablePage.clear();
            _open.push_back({_tables++, false});
            return true;
        }
        if (name == "fpage" && !_open.empty() && _open.back().table >= 0 && !_open.back().hasPage) {
            _open.back().hasPage = true;
            ++_counted;
            capture(false, _open.back().table);
        } else if (name == "fcover" && !_result.coverFileName && !_coverOpen) {
            _coverOpen = true;
            capture(true, -1);
        }
        _open.push_back({-1, false});
        return true;
    }

    bool endElement() override {
        _open.pop_back();
        while (!_captures.empty() && _captures.back().depth == _open.size()) {
            const Capture done = _captures.back();
            _captures.pop_back();
            if (done.cover) {
                _result.coverFileName = text(done.from);
                _coverOpen = false;
            } else if (done.table == _lastTable) {
                _lastTablePage = text(done.from);
            }
        }
        if (_captures.empty())
            _log.clear();
        return true;
    }

    bool characters(std::string_view piece) override {
        if (!_captures.empty())
            _log += piece;
        return true;
    }

    ParseXmlResult result() const {
        ParseXmlResult result = _result;
        int lastPage = 0;
        if (_anyTable) {
            bool ok = false;
            lastPage = _lastTablePage.trimmed().toInt(&ok);
            if (!ok)
                lastPage = 0;
        }
        result.totalPages = lastPage > 0 ? lastPage : _counted;
        return result;
    }

private:
    struct Open {
        qint64 table; // the id of the Table2 this element is, -1 otherwise
        bool hasPage;
    };
    struct Capture {
        size_t depth; // element depth whose end closes the capture
        size_t from;  // where its text starts in the log
        bool cover;   // else the first page number of table `table`
        qint64 table;
    };

    void capture(bool cover, qint64 table) { _captures.push_back({_open.size(), _log.size(), cover, table}); }

    QString text(size_t from) const {
        // QString::fromUtf8 would drop a leading U+FEFF as if it were a byte-order mark.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(_log.data() + from, qsizetype(_log.size() - from)));
    }

    std::vector<Open> _open;
    std::vector<Capture> _captures;
    std::string _log;
    bool _coverOpen = false;
    ParseXmlResult _result;
    int _counted = 0;
    qint64 _tables = 0;
    qint64 _lastTable = -1;
    bool _anyTable = false;
    QString _lastTablePage;
};

} // namespace

std::optional<ParseXmlResult> ManifestEventReader::read(QByteArrayView xml) {
    ManifestCounter counter;
    if (!XmlEventReader::read(xml, XmlEventReader::Names::Local, counter))
        return std::nullopt;
    return counter.result();
}

} // namespace lumaret
