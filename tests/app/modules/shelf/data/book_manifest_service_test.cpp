/*
 * Pins down how book manifests are read: page count, cover file name, encoding and failure through
 * the public parseXmlInIsolate. The two quicker readers, ManifestFastScanner::scan and
 * ManifestEventReader::read, each either answer or return nullopt to hand the document on.
 * Agreement tables and seeded corruption loops check that whenever one of them answers, it equals
 * parseXmlWithReader, the full reader. The last part drives
 * BookManifestService::loadAndParseManifest through FakeServer, a coroutine fetch that writes into
 * a temporary cache. It covers the pages.xml then code-named fallback, failure, re-download after
 * a broken file, and a task that outlives its service.
 */
#include "modules/shelf/data/services/book_manifest_service.h"
#include "modules/shelf/data/services/manifest_event_reader.h"
#include "modules/shelf/data/services/manifest_fast_scanner.h"

#include "platform/async/clock.h"
#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace lumaret;

namespace {

// A manifest of `pages` Table2 records numbered 1..pages; `lastPage` replaces the last number.
QByteArray manifest(int pages, const QString& lastPage = {}, const QString& extra = {}) {
    // The text is built as a QString and turned into UTF-8 at the end, matching the declaration.
    // extra lands right after the root's start tag, before the records.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>") + extra;
    for (int i = 1; i <= pages; ++i) {
        // isNull tells the default argument from a given string, so passing an empty but non-null
        // string writes an empty fpage.
        const QString number = (i == pages && !lastPage.isNull()) ? lastPage : QString::number(i);
        // Every %1 takes the same number. For example, page 2 gives fpage 2, fdata p2.fdata and
        // fsections p2.fsections; with lastPage "twelve" the last fdata becomes ptwelve.fdata.
        xml += QStringLiteral("<Table2><fpage>%1</fpage><fdata>p%1.fdata</fdata><fmini></fmini>"
                              "<fsections>p%1.fsections</fsections></Table2>")
                   .arg(number);
    }
    return (xml + QStringLiteral("</NewDataSet>")).toUtf8();
}

// The rule the cases fix: only Table2 records count. If the last Table2 has an fpage whose text,
// joined across children and CDATA and trimmed, is a positive number, that is the count. Otherwise
// the count is the number of Table2 records that have an fpage. So "0" or "twelve" on record 120
// gives 120. Three records with one fpage missing give 2. A last record without fpage gives 2, not
// 9. Only the first fpage of the last record is read.
TEST(ManifestParse, PageCountFollowsTheLastPageNumber) {
    const struct {
        const char* what;
        QByteArray xml;
        int expected;
    } cases[] = {
        {"120 pages", manifest(120), 120},
        {"last page says 118", manifest(120, "118"), 118},
        {"last page says 0", manifest(120, "0"), 120},
        {"last page is a word", manifest(120, "twelve"), 120},
        {"white space around the number", manifest(3, " \n 7\t"), 7},
        {"no Table2", "<NewDataSet><fcover>c.jpg</fcover></NewDataSet>", 0},
        {"records without fpage are not pages",
         "<r><Table2><fpage>1</fpage></Table2><Table2><fdata>x</fdata></Table2><Table2><fpage>x</fpage></"
         "Table2></r>",
         2},
        {"last record without fpage",
         "<r><Table2><fpage>5</fpage></Table2><Table2><fpage>9</fpage></Table2><Table2/></r>", 2},
        {"first fpage of the last record counts",
         "<r><Table2><fpage>1</fpage></Table2><Table2><fpage>4</fpage><fpage>99</fpage></Table2></r>", 4},
        {"nested fpage text is concatenated", "<r><Table2><fpage>1<b>2</b><![CDATA[3]]></fpage></Table2></r>",
         123},
        {"page elements are not counted here", "<r><page><fpage>3</fpage></page></r>", 0},
    };
    // The message names the case, since the table shares one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(BookManifestService::parseXmlInIsolate(c.xml).totalPages, c.expected) << c.what;
}

TEST(ManifestParse, CoverIsTheFirstFcoverInDocumentOrder) {
    // No fcover at all gives nullopt, which differs from an empty one.
    EXPECT_EQ(BookManifestService::parseXmlInIsolate(manifest(2)).coverFileName, std::nullopt);
    // The first fcover is taken even when it sits deeper than a later one, and its CDATA is joined
    // in, giving front_1.jpg.
    const ParseXmlResult r = BookManifestService::parseXmlInIsolate(
        "<r><meta><fcover>front<![CDATA[_1]]>.jpg</fcover></meta><fcover>second.jpg</fcover></r>");
    EXPECT_EQ(r.coverFileName, QStringLiteral("front_1.jpg"));
    // An empty fcover element gives an empty string, not nullopt.
    EXPECT_EQ(BookManifestService::parseXmlInIsolate("<r><fcover/></r>").coverFileName, QString());
}

// The bytes decide their own encoding: a Latin-1 or UTF-16 manifest must not be read as UTF-8.
TEST(ManifestParse, HonoursTheDocumentsOwnEncoding) {
    const QString body = QStringLiteral("<r><fcover>ปก-é.jpg</fcover><Table2><fpage>1</fpage></Table2></r>");
    // The declaration names Latin-1, so byte E9 must become é rather than fail as broken UTF-8.
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><fcover>caf\xE9.jpg</fcover></r>";
    EXPECT_EQ(BookManifestService::parseXmlInIsolate(latin1).coverFileName, QStringLiteral("café.jpg"));

    // With the byte-order mark the reader can tell UTF-16LE apart, and it agrees with the declared
    // UTF-16. The shared body checks both the cover and the page count.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray wide = utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + body);
    const ParseXmlResult r = BookManifestService::parseXmlInIsolate(wide);
    EXPECT_EQ(r.coverFileName, QStringLiteral("ปก-é.jpg"));
    EXPECT_EQ(r.totalPages, 1);
}

TEST(ManifestParse, MalformedDocumentsFail) {
    const QByteArray whole = manifest(10);
    // Half a document, an unclosed HTML page, nothing at all and a mismatched end tag must all
    // throw ManifestParseError rather than yield a zero count. Only the first 40 bytes are
    // printed, to keep failures short.
    for (const QByteArray& bad :
         {whole.left(whole.size() / 2), QByteArray("<!DOCTYPE html><html><body>Error"), QByteArray(""),
          QByteArray("<r><Table2></r>")})
        EXPECT_THROW(BookManifestService::parseXmlInIsolate(bad), ManifestParseError)
            << bad.left(40).constData();
}

// Both readings of one document: the full reader's answer, or nullopt when it refuses it.
std::optional<ParseXmlResult> readFully(const QByteArray& xml) {
    // Turning the throw into nullopt lets the full reader's outcome be compared with EXPECT_EQ
    // against the quicker readers' optionals.
    try {
        return BookManifestService::parseXmlWithReader(xml);
    } catch (const ManifestParseError&) {
        return std::nullopt;
    }
}

// The scanner either answers exactly what the full reader answers or hands the document over;
// `fast` says which of the two a case must take, so the plain forms are proven to stay fast.
TEST(ManifestFastScanner, AgreesWithTheFullReaderOrHandsOver) {
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // The fast cases show the scanner takes plain UTF-8 with or without a declaration or
    // byte-order mark, quoted attributes, CRLF between elements, and non-ASCII text including
    // U+FEFF inside content. It declines entities and references, CDATA, comments, processing
    // instructions, DOCTYPE, namespaces, other encodings, version 1.1, CR or control characters in
    // text, invalid UTF-8, and any structural fault.
    const struct {
        const char* what;
        QByteArray xml;
        bool fast;
    } cases[] = {
        {"the usual manifest", manifest(30, {}, "<fcover>c.jpg</fcover>"), true},
        {"no declaration", "<r><Table2><fpage>2</fpage></Table2></r>", true},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + decl + "<r><Table2><fpage>2</fpage></Table2></r>", true},
        {"declaration variants",
         "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\r\n<r><fcover>a</fcover></r>", true},
        {"attributes in any order and quoting",
         decl + "<r a=\"1\" b='2'><Table2 id = '7' n=\"x>y\"><fpage k=\"\">3</fpage></Table2 ></r>\n", true},
        {"CRLF between elements", decl + "\r\n<r>\r\n<Table2>\r\n<fpage> 4 </fpage>\r\n</Table2>\r\n</r>\r\n",
         true},
        {"Thai cover name", decl + "<r><fcover>ปก หน้า.jpg</fcover></r>", true},
        {"other characters in the cover name",
         decl + "<r><fcover>\xC2\xA0"
                "a\xE2\x80\xA8"
                "b\xF0\x9F\x93\x96\xEF\xBF\xBD\t</fcover></r>",
         true},
        {"Thai digits and no-break spaces around the page number",
         decl + "<r><Table2><fpage>\xC2\xA0๑๒\xC2\xA0</fpage></Table2><Table2><fpage>\xC2\xA0"
                "12\xC2\xA0</fpage></Table2></r>",
         true},
        {"standalone without encoding", "<?xml version=\"1.0\" standalone=\"no\"?><r><fcover>a</fcover></r>",
         true},
        {"tabs, line breaks and Thai in attribute values", "<r a=\"\t\r\nก\"><fcover b='ข'>a</fcover></r>",
         true},
        {"C1 control in the cover name",
         "<r><fcover>a\xC2\x85"
         "b</fcover></r>",
         false},
        // U+FEFF inside text is an ordinary character, not a byte-order mark to drop.
        {"U+FEFF leading a page number",
         "<r><Table2><fpage>\xEF\xBB\xBF"
         "9</fpage></Table2></r>",
         true},
        {"U+FEFF leading the cover name",
         "<r><fcover>\xEF\xBB\xBF"
         "c.jpg</fcover></r>",
         true},
        {"U+FEFF after a byte-order mark", "\xEF\xBB\xBF<r><fcover>\xEF\xBB\xBF</fcover></r>", true},
        {"empty elements", "<r><fcover/><Table2/><Table2><fpage/></Table2></r>", true},
        {"nested captures", "<r><Table2><fpage>1<fcover>c</fcover>2</fpage></Table2></r>", true},
        {"Latin-1 declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><fcover>caf\xE9</fcover></r>", false},
        {"UTF-16 declaration in UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", false},
        {"version 1.1", "<?xml version=\"1.1\"?><r/>", false},
        {"entity", decl + "<r><fcover>a&amp;b</fcover></r>", false},
        {"character reference", decl + "<r><Table2><fpage>&#52;</fpage></Table2></r>", false},
        {"undefined entity", decl + "<r><fcover>&nbsp;</fcover></r>", false},
        {"CDATA", decl + "<r><Table2><fpage><![CDATA[5]]></fpage></Table2></r>", false},
        {"comment", decl + "<r><!-- x --><Table2><fpage>5</fpage></Table2></r>", false},
        {"processing instruction", decl + "<r><?pi x?><fcover>a</fcover></r>", false},
        {"DOCTYPE", "<!DOCTYPE r><r><fcover>a</fcover></r>", false},
        {"HTML error page", "<!DOCTYPE html><html><body>Error</body></html>", false},
        {"unclosed HTML", "<html><body><p>Not found</body></html>", false},
        {"namespace prefix", "<r xmlns:n=\"urn:x\"><n:Table2><fpage>3</fpage></n:Table2></r>", false},
        {"undeclared prefix", "<r><n:Table2><fpage>3</fpage></n:Table2></r>", false},
        {"default namespace", "<r xmlns=\"urn:x\"><Table2><fpage>3</fpage></Table2></r>", false},
        {"attribute redefined", "<r a=\"1\" a=\"2\"><fcover>a</fcover></r>", false},
        {"attribute without quotes", "<r a=1><fcover>a</fcover></r>", false},
        {"'<' in an attribute", "<r a=\"<\"/>", false},
        {"CR inside the cover name", "<r><fcover>a\r\nb</fcover></r>", false},
        {"\"]]>\" in text", "<r><fcover>a]]>b</fcover></r>", false},
        {"control character", "<r><fcover>a\x01</fcover></r>", false},
        {"invalid UTF-8", "<r><fcover>a\xC3(</fcover></r>", false},
        {"UTF-16 byte-order mark", QByteArray("\xFF\xFE<\0r\0/\0>\0", 10), false},
        {"mismatched end tag", "<r><Table2><fpage>1</fpage></Table3></r>", false},
        {"cut off", manifest(5).chopped(9), false},
        {"two roots", "<r/><r/>", false},
        {"text after the root", "<r/>x", false},
        {"text before the root", "x<r/>", false},
        {"white space before the declaration", " " + decl + "<r/>", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case asserts which path it takes, so a plain form that starts handing over fails
        // even though the answer would still be right.
        const std::optional<ParseXmlResult> scanned = ManifestFastScanner::scan(c.xml);
        EXPECT_EQ(scanned.has_value(), c.fast);
        const std::optional<ParseXmlResult> full = readFully(c.xml);
        // A declined document is not compared, because the full reader may accept it, as with an
        // entity.
        if (scanned) {
            EXPECT_EQ(scanned, full);
        }
        // Whichever path it takes, the public entry point answers what the full reader answers.
        try {
            // If the entry point throws, the full reader must have refused the same bytes.
            EXPECT_EQ(BookManifestService::parseXmlInIsolate(c.xml), full);
        } catch (const ManifestParseError&) {
            EXPECT_EQ(full, std::nullopt);
        }
    }
}

// Thousands of small corruptions of a manifest: whenever the scanner answers, the full reader
// must accept the same bytes and give the same result.
TEST(ManifestFastScanner, NeverDisagreesOnCorruptedManifests) {
    // The base carries a byte-order mark, a declaration, attributes in both quotings, a two-byte
    // UTF-8 character and an empty element, so single-byte edits land on many of the scanner's
    // rules.
    const QByteArray base =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet a='1'>"
        "<fcover>c\xC3\xA9.jpg</fcover><Table2 n=\"1\"><fpage> 1 </fpage><fdata>p1</fdata>"
        "</Table2><Table2><fpage>2</fpage><fmini/></Table2></NewDataSet>\n";
    // The alphabet mixes byte-order-mark bytes, markup characters, declaration words, element
    // names, a UTF-8 pair and control characters. Subtracting one from sizeof drops the
    // terminating NUL, so NUL is never inserted.
    const char alphabet[] = "\x7F\xEF\xBB\xBF\xFE\xFF version encoding utf-8 standalone<>/!?&;#=\"' "
                            "\r\n\t]-:xa12Table2fpagefcover\xC3\xA9\x01";
    // A fixed seed makes the 4000 documents the same on every run, so a failure reproduces.
    std::mt19937 random(20261215);
    int answered = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray xml = base;
        // One to three edits per round.
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // Positions run from 0 to size inclusive, so insertion at the end is possible. Removal
            // and replacement are skipped at that position.
            const qsizetype at = qsizetype(random() % quint32(xml.size() + 1));
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 3) {
            case 0:
                xml.insert(at, c);
                break;
            case 1:
                if (at < xml.size())
                    xml.remove(at, 1);
                break;
            default:
                if (at < xml.size())
                    xml[at] = c;
                break;
            }
        }
        const std::optional<ParseXmlResult> scanned = ManifestFastScanner::scan(xml);
        if (!scanned)
            continue;
        ++answered;
        // ASSERT stops at the first disagreement and prints the document that caused it.
        ASSERT_EQ(scanned, readFully(xml)) << xml.toStdString();
    }
    // The corruptions that keep the document plain and well-formed must still be answered fast.
    EXPECT_GT(answered, 100);
}

// expat reads every well-formed form the full reader reads, with the same answer; only what it
// cannot vouch for (broken documents, declared entities) goes on to the full reader.
TEST(ManifestEventReader, ReadsEveryWellFormedFormLikeTheFullReader) {
    // Two records whose last fpage is " 7 ", so a correct reading gives 7.
    const QByteArray body = "<Table2><fpage>1</fpage></Table2><Table2><fpage> 7 </fpage></Table2>";
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // Compared with the scanner, the event reader also takes comments, processing instructions,
    // CDATA, predefined entities, character references, a DOCTYPE without declarations, bound
    // namespaces, declared single-byte encodings, UTF-16 and nested records. It still declines a
    // declared entity, version 1.1, an unbound prefix and broken documents.
    const struct {
        const char* what;
        QByteArray xml;
        bool read; // false: handed to the full reader
    } cases[] = {
        {"the usual manifest", manifest(30, {}, "<fcover>c.jpg</fcover>"), true},
        {"comment", "<r><!-- x -->" + body + "</r>", true},
        {"processing instruction and CDATA", "<r><?pi x?><fcover><![CDATA[a<b]]></fcover>" + body + "</r>",
         true},
        {"entities and character references",
         "<r><fcover>a&amp;&#x42;&lt;</fcover><Table2><fpage>&#52;</fpage></Table2></r>", true},
        {"DOCTYPE without declarations", "<!DOCTYPE r><r>" + body + "</r>", true},
        {"namespaces", "<r xmlns='urn:a' xmlns:n='urn:b'><n:Table2><n:fpage>3</n:fpage></n:Table2></r>",
         true},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><fcover>caf\xE9</fcover></r>", true},
        {"Thai code page", "<?xml version='1.0' encoding='TIS-620'?><r><fcover>\xBB\xA1</fcover></r>", true},
        {"UTF-16",
         utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><fcover>ปก</fcover></r>")),
         true},
        {"U+FEFF leading the page number",
         "<r><Table2><fpage>\xEF\xBB\xBF"
         "9</fpage></Table2></r>",
         true},
        {"nested records", "<r><Table2><fpage>1<Table2><fpage>2</fpage></Table2></fpage></Table2></r>", true},
        {"declared entity", "<!DOCTYPE r [<!ENTITY e '5'>]><r><Table2><fpage>&e;</fpage></Table2></r>",
         false},
        {"version 1.1", "<?xml version=\"1.1\"?><r/>", false},
        {"undeclared prefix", "<r><n:Table2><fpage>3</fpage></n:Table2></r>", false},
        {"well-formed HTML error page", "<!DOCTYPE html><html><body>Error</body></html>", true},
        {"cut off", manifest(5).chopped(9), false},
        {"unclosed HTML", "<html><body><p>Not found</body></html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As with the scanner, the expected path is asserted, and an answer must equal the full
        // reader's.
        const std::optional<ParseXmlResult> read = ManifestEventReader::read(c.xml);
        EXPECT_EQ(read.has_value(), c.read);
        const std::optional<ParseXmlResult> full = readFully(c.xml);
        if (read) {
            EXPECT_EQ(read, full);
        }
        try {
            // The entry point must match the full reader whichever reader it ends on, throwing
            // only when the full reader refuses.
            EXPECT_EQ(BookManifestService::parseXmlInIsolate(c.xml), full);
        } catch (const ManifestParseError&) {
            EXPECT_EQ(full, std::nullopt);
        }
    }
}

// Thousands of small corruptions of a manifest with a comment (so the fast scanner never takes
// it): whenever expat answers, the full reader gives the same answer.
TEST(ManifestEventReader, NeverDisagreesOnCorruptedManifests) {
    // The comment, entity, CDATA and prefixed element keep the fast scanner out, so every answer
    // here comes from the event reader.
    const QByteArray base =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- c --><NewDataSet a='1' "
        "xmlns:n='urn:x'><fcover>c\xC3\xA9.jpg</fcover><Table2 n=\"1\"><fpage> 1 </fpage>"
        "<fdata>p&amp;1</fdata></Table2><n:Table2><fpage>2</fpage><fmini/></n:Table2>"
        "<![CDATA[x]]></NewDataSet>\n";
    // Adds the CDATA marker's letters so edits can form or break CDATA sections.
    const char alphabet[] = "\x7F\xEF\xBB\xBF\xFE\xFF version encoding utf-8 standalone<>/!?&;#=\"' "
                            "\r\n\t]-:xa12Table2fpagefcover\xC3\xA9\x01[CDATA";
    // A different fixed seed from the scanner's loop, for a different set of documents.
    std::mt19937 random(20261216);
    int answered = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray xml = base;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(random() % quint32(xml.size() + 1));
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 3) {
            case 0:
                xml.insert(at, c);
                break;
            case 1:
                if (at < xml.size())
                    xml.remove(at, 1);
                break;
            default:
                if (at < xml.size())
                    xml[at] = c;
                break;
            }
        }
        const std::optional<ParseXmlResult> read = ManifestEventReader::read(xml);
        if (!read)
            continue;
        ++answered;
        ASSERT_EQ(read, readFully(xml)) << xml.toStdString();
    }
    // Ensures that enough corrupted documents stay well-formed and get answered, so the comparison
    // actually runs.
    EXPECT_GT(answered, 100);
}

// A file server on disk: answers a file by writing it into the cache the first time it is asked.
class FakeServer {
public:
    // cache is the root the fetched files are written under, one folder per book.
    explicit FakeServer(QString cache) : _cache(std::move(cache)) {}
    // files maps a requested name to the bytes served. requests records names in call order,
    // including failed ones. downloads counts writes into the cache.
    std::map<QString, QByteArray> files;
    QStringList requests;
    int downloads = 0;
    bool throwOnFetch = false;
    bool slow = false; // answer on a later turn of the event loop, like a real transfer

    BookFileFetch fetch() {
        // The lambda captures this, so the FakeServer must outlive every fetch it hands out.
        return [this](QString book, QString name) -> QCoro::Task<std::optional<QString>> {
            requests << name;
            if (slow)
                co_await Clock::current().sleep(std::chrono::milliseconds(1));
            if (throwOnFetch)
                throw std::runtime_error("network down");
            const QString path = _cache + "/" + book + "/" + name;
            // A file already in the cache is returned without a write. Deleting it is what forces
            // a fresh download and a second count.
            if (!QFile::exists(path)) {
                const auto it = files.find(name);
                if (it == files.end())
                    co_return std::nullopt;
                QDir().mkpath(_cache + "/" + book);
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(it->second);
                ++downloads;
            }
            co_return path;
        };
    }

private:
    QString _cache;
};

class ManifestServiceTest : public ::testing::Test {
protected:
    // cache is declared before server, so its path exists when server is built from it.
    QTemporaryDir cache;
    FakeServer server{cache.path()};
};

TEST_F(ManifestServiceTest, ReadsPagesXml) {
    server.files["pages.xml"] = manifest(12, {}, "<fcover>tconfig.fcover</fcover>");
    BookManifestService service(server.fetch());
    // pages.xml is tried first; once it parses, no other name is asked for.
    const auto result = test::await(service.loadAndParseManifest("B1"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (ParseXmlResult{12, QStringLiteral("tconfig.fcover")}));
    EXPECT_EQ(server.requests, QStringList{"pages.xml"});
}

TEST_F(ManifestServiceTest, FallsBackToTheCodeNamedManifest) {
    server.files["B1.xml"] = manifest(5);
    BookManifestService service(server.fetch());
    const auto result = test::await(service.loadAndParseManifest("B1"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->totalPages, 5);
    // A missing pages.xml leads to the manifest named after the book code, B1.xml.
    EXPECT_EQ(server.requests, (QStringList{"pages.xml", "B1.xml"}));
}

TEST_F(ManifestServiceTest, NoManifestOrAFailingSourceGivesNothing) {
    BookManifestService service(server.fetch());
    EXPECT_EQ(test::await(service.loadAndParseManifest("B1")), std::nullopt);
    EXPECT_EQ(server.requests, (QStringList{"pages.xml", "B1.xml"}));
    server.throwOnFetch = true;
    server.files["pages.xml"] = manifest(5);
    // The thrown fetch error ends as nullopt instead of escaping the awaited task.
    EXPECT_EQ(test::await(service.loadAndParseManifest("B2")), std::nullopt);
}

TEST_F(ManifestServiceTest, ABrokenManifestIsDeletedAndDownloadedAgain) {
    const QByteArray whole = manifest(40);
    server.files["pages.xml"] = whole.left(whole.size() / 2);
    BookManifestService service(server.fetch());
    // The truncated file fails to parse, gives nullopt and is removed from the cache.
    EXPECT_EQ(test::await(service.loadAndParseManifest("B1")), std::nullopt);
    EXPECT_FALSE(QFile::exists(cache.path() + "/B1/pages.xml"));

    server.files["pages.xml"] = whole;
    const auto result = test::await(service.loadAndParseManifest("B1"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->totalPages, 40);
    // Two downloads show the second call fetched again instead of reusing the broken file.
    EXPECT_EQ(server.downloads, 2);
}

TEST_F(ManifestServiceTest, OutlivesItsService) {
    server.files["B1.xml"] = manifest(3);
    // slow keeps the fetch pending, so the service is destroyed while the task is still running.
    server.slow = true;
    auto service = std::make_unique<BookManifestService>(server.fetch());
    auto task = service->loadAndParseManifest("B1");
    service.reset();
    // The task still completes with the three pages after its service is gone.
    const auto result = test::await(std::move(task));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->totalPages, 3);
}

} // namespace
