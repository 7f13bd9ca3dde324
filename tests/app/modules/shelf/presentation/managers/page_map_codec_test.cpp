#include "modules/shelf/presentation/managers/page_map_codec.h"

#include <gtest/gtest.h>

namespace lumaret {
namespace {

TEST(PageMapCodecTest, metadataRoundTripsEveryEntryAndField) {
    const PageMap pages{{0, {{"fdata", ".0001.fdata"}, {"fsections", ""}}}, {1, {{"fpage", "2"}}}, {12, {}}};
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

} // namespace
} // namespace lumaret
