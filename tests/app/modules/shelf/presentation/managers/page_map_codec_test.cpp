#include "modules/shelf/presentation/managers/page_map_codec.h"

#include <gtest/gtest.h>

namespace lumaret {
namespace {

TEST(PageMapCodecTest, metadataRoundTripsEveryEntryAndField) {
    const PageMap pages{{0, {{"fdata", ".0001.fdata"}, {"fsections", ""}}}, {1, {{"fpage", "2"}}}, {2, {}}};
    const QByteArray json = PageMapCodec::encodeMetadata(pages);
    EXPECT_TRUE(json.startsWith("{\"0\":")) << json.toStdString();
    EXPECT_EQ(PageMapCodec::decodeMetadata(json), pages);
    EXPECT_EQ(PageMapCodec::encodeMetadata({}), "{}");
}

TEST(PageMapCodecTest, malformedInputIsAPageMapErrorSayingWhatIsWrong) {
    struct Case {
        const char* input;
        bool manifest;
        const char* says;
    };
    const Case cases[] = {
        {"", false, "not JSON"},
        {"{\"0\": {\"fdata\": \".00", false, "not JSON"},
        {"[]", false, "not a JSON object"},
        {"{\"-1\": {}}", false, "not a page index"},
        {"{\"1.5\": {}}", false, "not a page index"},
        {"{\"0\": []}", false, "not an object"},
        {"{\"0\": {\"fdata\": 7}}", false, "not a text"},
        {"<NewDataSet><Table2><fpage>1</fpage>", true, "not well-formed"},
        {"\xEF\xBB\xBF", true, "not well-formed"},
        {"<html><body>Service Unavailable", true, "not well-formed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            if (c.manifest)
                PageMapCodec::parseManifest(c.input);
            else
                PageMapCodec::decodeMetadata(c.input);
            ADD_FAILURE() << "accepted";
        } catch (const PageMapError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(PageMapCodecTest, manifestEntriesTakeAttributesThenChildTextsInDocumentOrder) {
    const QList<PageEntry> pages = PageMapCodec::parseManifest(
        "<r><page a=\"1\" fdata=\"attr\"><fdata>child</fdata><fmini>x<b>y</b>z</fmini></page>"
        "<page><page b=\"inner\"/></page><Table2><fpage>9</fpage></Table2></r>");
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0], (PageEntry{{"a", "1"}, {"fdata", "child"}, {"fmini", "xyz"}}));
    EXPECT_EQ(pages[1].value("page"), "") << "the nested page is a child element of the outer one";
    EXPECT_EQ(pages[2], (PageEntry{{"b", "inner"}}));
    EXPECT_TRUE(PageMapCodec::parseManifest("<r><Table1/></r>").isEmpty());
}

// The cache holds pages 0 to n-1, each once; anything else is a broken cache, not a book with
// missing pages.
TEST(PageMapCodecTest, metadataPageIndexesMustBeZeroToCountLess1) {
    const struct {
        const char* json;
        int pages; // -1: refused
    } cases[] = {
        {R"({"0":{},"1":{},"2":{}})", 3},
        {R"({"2":{},"0":{},"1":{}})", 3},
        {R"({ "0" : { } , "1":{"a":"b"} })", 2},
        {R"({"\u0030":{}})", 1},
        {"{}", 0},
        {R"({"1":{},"2":{},"3":{}})", -1},
        {R"({"0":{},"1":{},"3":{}})", -1},
        {R"({"0":{},"0":{}})", -1},
        {R"({"0":{},"01":{}})", -1},
        {R"({"0":{},"+1":{}})", -1},
        {R"({" 0":{}})", -1},
        {R"({"0 ":{}})", -1},
        {R"({"":{}})", -1},
        {R"({"99999999999":{}})", -1},
        {R"({"0":{},"2147483647":{}})", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.pages < 0) {
            EXPECT_THROW(PageMapCodec::decodeMetadata(c.json), PageMapError);
            continue;
        }
        const PageMap pages = PageMapCodec::decodeMetadata(c.json);
        EXPECT_EQ(pages.size(), c.pages);
        EXPECT_EQ(pages.isEmpty() ? -1 : pages.lastKey(), c.pages - 1);
    }
}

// Texts come back exactly as written: U+FEFF is an ordinary character wherever it stands, and
// every escape, control character and character beyond the BMP survives the round trip.
TEST(PageMapCodecTest, metadataTextsComeBackExactly) {
    const QString texts[] = {
        QStringLiteral("\uFEFF"
                       "9"),
        QStringLiteral("\uFEFF"),
        QStringLiteral("a\uFEFF"),
        QStringLiteral("\"quoted\" \\ back/slash"),
        QStringLiteral("\t\r\n\x01\x1F\x7F"),
        QStringLiteral("หน้า ๑๒"),
        QString::fromUtf8("\xF0\x9F\x93\x96"),
        QString(),
    };
    PageMap pages;
    for (const QString& text : texts)
        pages.insert(int(pages.size()), PageEntry{{"fpage", text}, {text.isEmpty() ? "k" : text, "v"}});
    const PageMap back = PageMapCodec::decodeMetadata(PageMapCodec::encodeMetadata(pages));
    ASSERT_EQ(back.size(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(back[i], pages[i]) << i;

    // A cache written with the character raw reads it back too.
    EXPECT_EQ(PageMapCodec::decodeMetadata("{\"0\":{\"fpage\":\"\xEF\xBB\xBF"
                                           "9\"}}")[0]
                  .value("fpage"),
              QStringLiteral("\uFEFF"
                             "9"));
    EXPECT_EQ(PageMapCodec::decodeMetadata(R"({"0":{"a":"\ud83d\udcd6\u00e9\/"}})")[0].value("a"),
              QString::fromUtf8("\xF0\x9F\x93\x96\xC3\xA9/"));
}

TEST(PageMapCodecTest, metadataThatIsNotStrictJsonIsRefused) {
    for (const QByteArray& bad : {
             QByteArray("{\"0\":{\"a\":\"\x01\"}}"),  // raw control character
             QByteArray("{\"0\":{\"a\":\"\xC3(\"}}"), // not UTF-8
             QByteArray(R"({"0":{"a":"\ud83d"}})"),   // lone surrogate
             QByteArray(R"({"0":{"a":"\udcd6"}})"),
             QByteArray(R"({"0":{"a":"\x41"}})"), // unknown escape
             QByteArray(R"({"0":{"a":"b",}})"),   // trailing comma
             QByteArray(R"({"0":{"a":"b"}} x)"),  // text after the map
             QByteArray(R"({"0":{"a":"b"}}{})"),
             QByteArray(R"({"0":{"a":null}})"),
             QByteArray(R"({"0":{"a":{"b":"c"}}})"),
             QByteArray(R"({'0':{}})"),
             QByteArray("\xEF\xBB\xBF{}"),
         }) {
        EXPECT_THROW(PageMapCodec::decodeMetadata(bad), PageMapError) << bad.toStdString();
    }
}

// Pages nested in pages repeat the inner texts in every outer entry; past a few times the
// document's size the reading stops instead of growing without bound.
TEST(PageMapCodecTest, manifestWhoseEntriesWouldDwarfItIsRefused) {
    QByteArray nested;
    const int depth = 2000;
    for (int i = 0; i < depth; ++i)
        nested += "<page><c>";
    nested += QByteArray(20000, 'x');
    for (int i = 0; i < depth; ++i)
        nested += "</c></page>";
    EXPECT_THROW(PageMapCodec::parseManifest(nested), PageMapError);
    EXPECT_THROW(PageMapCodec::parseManifestWithReader(nested), PageMapError);

    // A plain book of the same size reads.
    QByteArray plain = "<r>";
    for (int i = 0; i < 2000; ++i)
        plain += "<page><fpage>" + QByteArray::number(i) + "</fpage><fdata>" + QByteArray(10, 'd') +
                 "</fdata></page>";
    plain += "</r>";
    EXPECT_EQ(PageMapCodec::parseManifest(plain).size(), 2000);
}

// A page element with hundreds of thousands of distinct children (a crafted manifest far under
// the download ceiling): each field costs the same however many came before it, so filling the
// entry ends at once instead of after hours.
TEST(PageMapCodecTest, anEntryWithHundredsOfThousandsOfFieldsFillsAtOnce) {
    constexpr int kFields = 300'000;
    PageEntry entry;
    for (int i = 0; i < kFields; ++i)
        entry.insert(QString::number(i), QString());
    entry.insert(QStringLiteral("7"), QStringLiteral("last"));
    ASSERT_EQ(entry.size(), kFields);
    EXPECT_EQ(entry.fields()[7], (PageEntry::Field{"7", "last"})) << "replaced in its place";
    EXPECT_TRUE(entry.contains(QString::number(kFields - 1)));
    EXPECT_FALSE(entry.contains(QString::number(kFields)));
    EXPECT_EQ(entry, entry);
}

// Both readers and the cache keep every distinct child of a page, in document order.
TEST(PageMapCodecTest, aPageWithManyDistinctChildrenKeepsEveryFieldInOrder) {
    constexpr int kChildren = 20'000;
    QByteArray xml = "<r><page a='attr'>";
    for (int i = 0; i < kChildren; ++i)
        xml += "<c" + QByteArray::number(i) + "/>";
    xml += "<c7>last</c7><a>child</a></page></r>";
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "QXmlStreamReader" : "expat");
        const QList<PageEntry> pages =
            full ? PageMapCodec::parseManifestWithReader(xml) : PageMapCodec::parseManifest(xml);
        ASSERT_EQ(pages.size(), 1);
        const PageEntry& page = pages[0];
        ASSERT_EQ(page.size(), kChildren + 1);
        EXPECT_EQ(page.fields().front(), (PageEntry::Field{"a", "child"})) << "replaced in its place";
        EXPECT_EQ(page.fields()[8], (PageEntry::Field{"c7", "last"}));
        EXPECT_EQ(page.fields().back().key, QStringLiteral("c%1").arg(kChildren - 1));
        const PageMap map{{0, page}};
        EXPECT_EQ(PageMapCodec::decodeMetadata(PageMapCodec::encodeMetadata(map)), map);
    }
}

// Entries small and large find, replace and compare their fields alike.
TEST(PageMapCodecTest, pageEntriesOfEverySizeReplaceInPlaceAndCompareInAnyOrder) {
    for (const int fields : {1, 16, 17, 40}) {
        SCOPED_TRACE(fields);
        PageEntry forward;
        PageEntry backward;
        for (int i = 0; i < fields; ++i) {
            forward.insert(QString::number(i), QStringLiteral("v"));
            backward.insert(QString::number(fields - 1 - i), QStringLiteral("v"));
        }
        EXPECT_EQ(forward, backward);
        forward.insert(QStringLiteral("0"), QStringLiteral("changed"));
        EXPECT_EQ(forward.size(), fields);
        EXPECT_EQ(forward.fields().front().value, QStringLiteral("changed"));
        EXPECT_FALSE(forward == backward);
        const PageEntry copy = forward;
        forward.insert(QStringLiteral("new"), QStringLiteral("x"));
        EXPECT_FALSE(copy.contains(QStringLiteral("new"))) << "a copy keeps its own fields";
        EXPECT_EQ(forward.value(QStringLiteral("new")), QStringLiteral("x"));
        EXPECT_EQ(copy.value(QStringLiteral("new")), QString());
    }
}

// A reading whose reader has gone stops instead of finishing the document for nobody.
TEST(PageMapCodecTest, aStoppedReadingThrowsPageMapStoppedOnBothReaders) {
    std::stop_source closing;
    closing.request_stop();
    const QByteArray xml = "<r><page><fdata>a</fdata></page></r>";
    EXPECT_THROW(PageMapCodec::parseManifest(xml, closing.get_token()), PageMapStopped);
    EXPECT_THROW(PageMapCodec::parseManifestWithReader(xml, closing.get_token()), PageMapStopped);
    EXPECT_EQ(PageMapCodec::parseManifest(xml, std::stop_source().get_token()).size(), 1);
}

// expat and QXmlStreamReader read a manifest alike; documents expat leaves to the full reader
// (declared entities, code pages) still read.
TEST(PageMapCodecTest, bothManifestReadersAgree) {
    const QByteArray documents[] = {
        "<r><page a='1'><fdata>x<![CDATA[<y>]]>&amp;&#x41;</fdata><!-- c --><?pi z?></page></r>",
        "<r xmlns:n='urn:x'><page n:a='1'><n:fdata>q</n:fdata></page><n:page/></r>",
        "<r><page>\r\n<fdata>a\r\nb</fdata>\t<fmini> </fmini></page></r>",
        "<?xml version='1.0' encoding='windows-874'?><r><page><fdata>\xA1\xD2</fdata></page></r>",
        "<!DOCTYPE r [<!ENTITY e 'ent'>]><r><page><fdata>&e;</fdata></page></r>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><r><Table2 x='\xE9'><fpage>1</fpage></Table2></r>",
        // With an external DTD an undefined entity is no error; in an attribute expat drops it
        // without a word where Qt's reader keeps it as written.
        "<!DOCTYPE r SYSTEM 'r.dtd'><r><page note='&copy;'><fdata>a</fdata></page></r>",
        "<!DOCTYPE r PUBLIC '-//x//r' 'r.dtd' []><r><page note='a&copy;b'/></r>",
    };
    for (const QByteArray& xml : documents) {
        SCOPED_TRACE(xml.toStdString());
        const QList<PageEntry> fast = PageMapCodec::parseManifest(xml);
        EXPECT_EQ(fast, PageMapCodec::parseManifestWithReader(xml));
        EXPECT_EQ(fast.size(), 1);
    }
    EXPECT_EQ(PageMapCodec::parseManifest(documents[0])[0].value("fdata"), "x<y>&A");
    EXPECT_EQ(PageMapCodec::parseManifest(documents[1])[0].value("n:fdata"), "q");
    EXPECT_EQ(PageMapCodec::parseManifest(documents[2])[0].value("fmini"), " ");
    EXPECT_EQ(PageMapCodec::parseManifest(documents[3])[0].value("fdata"), QStringLiteral("กา"));
    EXPECT_EQ(PageMapCodec::parseManifest(documents[4])[0].value("fdata"), "ent");
    EXPECT_EQ(PageMapCodec::parseManifest(documents[6])[0].value("note"), "&copy;");
}

// expat takes any XML name where QXmlStreamReader wants a qualified name, and none with a colon
// in a processing instruction's target or a notation; it lets an encoding declaration override a
// byte-order mark: both readers refuse such a manifest.
TEST(PageMapCodecTest, documentsOnlyExpatTakesAreRefusedByBothReaders) {
    const char* const documents[] = {
        "<?a:b x?><r><page/></r>",
        "<r><page/><?:a?></r>",
        "<r><page><?a:1?></page></r>",
        "<r><g:8/><page/></r>",
        "<r><page a:b:c='1'/></r>",
        "<!DOCTYPE a:b:c><r><page/></r>",
        "<!DOCTYPE :r><r><page/></r>",
        "<!DOCTYPE r [<?a:b?>]><r><page/></r>",
        "<!DOCTYPE r [<!ELEMENT a:b:c ANY>]><r><page/></r>",
        "<!DOCTYPE r [<!ELEMENT r (a:b:c)>]><r><page/></r>",
        "<!DOCTYPE r [<!ATTLIST a:b:c x CDATA #IMPLIED>]><r><page/></r>",
        "<!DOCTYPE r [<!ATTLIST r a:b:c CDATA #IMPLIED>]><r><page/></r>",
        "<!DOCTYPE r [<!NOTATION a:b SYSTEM 'x'>]><r><page/></r>",
        // A UTF-8 byte-order mark outweighs the declared encoding for Qt's reader, not for expat.
        "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><r><page a='\xE9'/></r>",
    };
    for (const char* xml : documents) {
        SCOPED_TRACE(xml);
        EXPECT_THROW(PageMapCodec::parseManifestWithReader(xml), PageMapError);
        EXPECT_THROW(PageMapCodec::parseManifest(xml), PageMapError);
    }
    // Qualified names in a document type stay the fast reader's.
    const QByteArray typed = "<!DOCTYPE n:r [<!ELEMENT n:r ANY><!ATTLIST n:r n:a CDATA #IMPLIED>]>"
                             "<n:r><page><fdata>x</fdata></page><?pi-target z?></n:r>";
    EXPECT_EQ(PageMapCodec::parseManifest(typed), PageMapCodec::parseManifestWithReader(typed));
    EXPECT_EQ(PageMapCodec::parseManifest(typed).size(), 1);
}

} // namespace
} // namespace lumaret
