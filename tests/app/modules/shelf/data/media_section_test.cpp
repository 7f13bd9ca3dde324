/*
 * Tests for reading media area lines, written as id:name:mode:points, into sections, and for the
 * parser that reads many such lines. One line yields an id, a cleaned name and the raw one, a
 * mode, a scaled box and outline points relative to that box; a bad line throws a format error.
 * The parser drops lines that throw and stable-sorts the rest by id. The autoplay sequence is
 * checked last.
 */
#include "modules/shelf/data/models/media_section.h"
#include "modules/shelf/data/models/media_section_list_extension.h"
#include "modules/shelf/data/models/media_section_parser.h"

#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lumaret;

namespace {

// One line and its expected reading: the box as left, top, width and height, and each point as a
// fraction of that box.
struct LineCase {
    const char* line;
    int id;
    const char* name;
    const char* mode;
    double left, top, width, height;
    QList<QPointF> points;
};

TEST(MediaSectionFromText, ReadsTheBoxAndOutline) {
    const LineCase cases[] = {
        // Thousandths: the largest value is above 100.
        {"3:intro|1:AUTOPLAY:100,200#300,200#300,400#100,400",
         3,
         "intro_1",
         "AUTOPLAY",
         0.1,
         0.2,
         0.2,
         0.2,
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        // Percent.
        {"1:bird:SOUND:10,10#30,40", 1, "bird", "SOUND", 0.1, 0.1, 0.2, 0.3, {{0, 0}, {1, 1}}},
        // Fractions; a size below 0.01 becomes 0.05.
        {"2:a:SOUND:0.2,0.2#0.2,0.205", 2, "a", "SOUND", 0.2, 0.2, 0.05, 0.05, {{0, 0}, {0, 0.1}}},
        {"x:song:VOICE:0.1,0.1#0.3,0.3", 0, "song", "VOICE", 0.1, 0.1, 0.2, 0.2, {{0, 0}, {1, 1}}},
        // Fields are trimmed; fields after the fourth and values after the second are ignored.
        {" 7 : a | b : SOUND : 0.1,0.1,9 # 0.3,0.3 :extra",
         7,
         "a _ b",
         "SOUND",
         0.1,
         0.1,
         0.2,
         0.2,
         {{0, 0}, {1, 1}}},
        // A value that is not a number counts as 0; a point with one value is not a point.
        {"4:n:SOUND:abc,0.5#0.5#0.5,0.5", 4, "n", "SOUND", 0, 0.5, 0.5, 0.05, {{0, 0}, {1, 0}}},
        // Non-finite numbers drop their point instead of spreading infinity through the box.
        {"5:f:SOUND:0.1,0.1#inf,0.5#0.3,nan#0.3,0.3", 5, "f", "SOUND", 0.1, 0.1, 0.2, 0.2, {{0, 0}, {1, 1}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const MediaSection s = MediaSection::fromText(QString::fromUtf8(c.line));
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.name, QString::fromUtf8(c.name));
        EXPECT_EQ(s.mode, QString::fromUtf8(c.mode));
        EXPECT_NEAR(s.left, c.left, 1e-9);
        EXPECT_NEAR(s.top, c.top, 1e-9);
        EXPECT_NEAR(s.width, c.width, 1e-9);
        EXPECT_NEAR(s.height, c.height, 1e-9);
        ASSERT_EQ(s.points.size(), c.points.size());
        for (qsizetype i = 0; i < s.points.size(); ++i) {
            EXPECT_NEAR(s.points[i].x(), c.points[i].x(), 1e-9) << i;
            EXPECT_NEAR(s.points[i].y(), c.points[i].y(), 1e-9) << i;
        }
    }
}

TEST(MediaSectionFromText, KeepsTheRawName) {
    // The name is trimmed and its pipe becomes an underscore; rawName keeps the trimmed text with
    // the pipe.
    const MediaSection s = MediaSection::fromText(u"1: a|b :SOUND:0,0#1,1");
    EXPECT_EQ(s.rawName, QStringLiteral("a|b"));
    EXPECT_EQ(s.name, QStringLiteral("a_b"));
}

// The message tells the failures apart: too few fields, no point with two finite values, or a box
// whose width or height overflows. 1e999 parses as infinity, so it counts as no point.
TEST(MediaSectionFromText, RefusesLinesWithoutAnArea) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"1:bird:SOUND", "Invalid media line format"},
        {"", "Invalid media line format"},
        {"1:bird:SOUND:", "Media line has no usable point"},
        {"1:bird:SOUND: # #0.5", "Media line has no usable point"},
        {"1:bird:SOUND:inf,1#1,nan#-inf,0", "Media line has no usable point"},
        {"1:bird:SOUND:1e999,1#1,-1e999", "Media line has no usable point"},
        // Finite corners whose distance overflows a double.
        {"0:a:SOUND:-1.7e308,0#1.7e308,1", "Media line has no finite box"},
        {"0:a:SOUND:0,-1.7e308#1,1.7e308", "Media line has no finite box"},
        {"0:a:SOUND:-1e308,-1e308#1e308,1e308", "Media line has no finite box"},
    };
    for (const auto& c : cases) {
        try {
            MediaSection::fromText(QString::fromUtf8(c.line));
            // Getting here means the line was accepted, which fails the case. An exception of
            // another type escapes the try and fails the test.
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const MediaSectionFormatError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.line;
        }
    }
}

TEST(MediaSectionParser, DropsBadLinesAndSortsById) {
    // The blank lines, the three-field line, the one with no finite point, the overflowing box and
    // the blank name at id 5 are all dropped. The trailing \r does not stop its line from being
    // read, and the two id 1 lines keep their input order.
    const OCRRequest request{{
        "9:late:SOUND:0.1,0.1#0.2,0.2",
        "",
        "   ",
        "1:first:AUTOPLAY:0.1,0.1#0.2,0.2",
        "3:three:fields",
        "5: :SOUND:0.1,0.1#0.2,0.2",
        "6:|:SOUND:0.1,0.1#0.2,0.2", // becomes "_": kept, a name is a name
        "7:nobox:SOUND:nan,nan",
        "8:vast:SOUND:-1.7e308,0#1.7e308,1",
        "1:second:VOICE:10,10#20,20\r",
    }};
    const QList<MediaSection> sections = MediaSectionParser::parseMediaSectionsInIsolate(request);
    QStringList names;
    for (const MediaSection& s : sections) {
        names << s.name;
        EXPECT_TRUE(std::isfinite(s.left) && std::isfinite(s.top) && std::isfinite(s.width) &&
                    std::isfinite(s.height));
    }
    EXPECT_EQ(names, (QStringList{"first", "second", "_", "late"}));
}

// Ids in scrambled order with many repeats: the file parser's order must be exactly a stable sort
// of the single-line readings, whatever cycles the reordering has to follow.
TEST(MediaSectionParser, SortsLikeAStableSortOfItsLines) {
    OCRRequest request;
    QList<MediaSection> expected;
    for (int i = 0; i < 300; ++i) {
        // Ids repeat over 0 to 22, and every fifth i is shifted down by 30: i = 0 gives 11 - 30 =
        // -19, and i = 1 gives 48 % 23 = 2.
        const int id = (i * 37 + 11) % 23 - (i % 5 == 0 ? 30 : 0);
        // Every seventh line (i = 0, 7, ..., 294) gets the custom mode: 43 lines, the count
        // checked below.
        const QString mode = i % 7 == 0 ? QStringLiteral("Custom mode") : QStringLiteral("SOUND");
        request.lines
            << QStringLiteral("%1:n|%2:%3:%4,1#%5,2").arg(id).arg(i).arg(mode).arg(i % 50).arg(i % 50 + 3);
        expected.append(MediaSection::fromText(request.lines.last()));
        // The two-field lines after every ninth entry must be dropped without changing the order
        // of the rest.
        if (i % 9 == 0)
            request.lines << QStringLiteral("%1:broken").arg(id);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const MediaSection& a, const MediaSection& b) { return a.id < b.id; });
    const QList<MediaSection> sections = MediaSectionParser::parseMediaSectionsInIsolate(request);
    ASSERT_EQ(sections.size(), expected.size());
    for (qsizetype i = 0; i < sections.size(); ++i)
        ASSERT_EQ(sections[i], expected[i]) << i << " " << sections[i].name.toStdString();
    // Modes outside the usual ones are kept as written.
    EXPECT_EQ(std::count_if(sections.cbegin(), sections.cend(),
                            [](const MediaSection& s) { return s.mode == QStringLiteral("Custom mode"); }),
              43);
}

TEST(MediaSectionParser, ParsesInAWorker) {
    const QList<MediaSection> sections = test::await(
        MediaSectionParser::parseInWorker(OCRRequest{{"2:b:SOUND:0,0#1,1", "1:a:SOUND:0,0#1,1"}}));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].name, QStringLiteral("a"));
    EXPECT_EQ(sections[1], MediaSection::fromText(u"2:b:SOUND:0,0#1,1"));
}

TEST(MediaSectionAutoplay, OrdersAutoplayAreasByTheDigitsOfTheirName) {
    QList<MediaSection> sections;
    // Only sections whose mode is exactly AUTOPLAY are kept: s1 is SOUND, and x0's lower-case
    // autoplay is left out.
    for (const char* line : {"1:a10:AUTOPLAY:0,0#1,1", "2:a2:AUTOPLAY:0,0#1,1", "3:s1:SOUND:0,0#1,1",
                             "4:a:AUTOPLAY:0,0#1,1", "5:x0:autoplay:0,0#1,1", "6:b2:AUTOPLAY:0,0#1,1"})
        sections.append(MediaSection::fromText(QString::fromUtf8(line)));
    QStringList order;
    for (const MediaSection& s : MediaSectionListExtension::getAutoplaySequence(sections))
        order << s.name;
    // Digits compare as numbers, so a10 follows a2. The name without digits comes first here, and
    // b2, tied with a2, keeps its later input place.
    EXPECT_EQ(order, (QStringList{"a", "a2", "b2", "a10"}));
}

} // namespace
