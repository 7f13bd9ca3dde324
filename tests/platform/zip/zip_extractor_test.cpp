/*
 * Tests for ZipExtractor. Each case builds an archive in a fresh temporary folder, either with
 * libzip through writeArchive or byte by byte with the raw writer, and then runs extract or
 * safeRelativePath. It then checks the summary, the unpacked contents and, through filesBelow, the
 * listing of the whole temporary folder. Listing more than the destination is what shows that no
 * entry escaped and that a failed unpack left nothing behind. The fixture fixes the layout
 * cache/book and cache/book.zip, and SetUp creates cache before any archive is written there.
 */
#include "platform/zip/zip_extractor.h"

#include "tests/platform/zip/raw_zip_writer.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <deque>

using lumaret::ZipException;
using lumaret::ZipExtractOptions;
using lumaret::ZipExtractor;
using namespace lumaret::test::rawzip;

namespace {

// One entry for writeArchive. folder adds a directory entry and ignores data, stored turns
// compression off, and symlink marks the entry as a Unix symbolic link whose target is data. Tests
// initialise it by position, so {name, data, false, false, true} means a stored file and this
// field order must not change.
struct FixtureEntry {
    QString name;
    QByteArray data;
    bool folder = false;
    bool symlink = false;
    bool stored = false;
};

// Builds an archive with libzip at test time, so every fixture shows exactly the fault it pins.
void writeArchive(const QString& path, const std::vector<FixtureEntry>& entries) {
    int error = 0;
    // ZIP_TRUNCATE replaces the archive left by an earlier round at the same path, which the
    // looping tests rely on.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
    // with whatever was written.
    ASSERT_NE(archive, nullptr);
    std::deque<QByteArray> keep; // libzip reads the buffers only when the archive is closed
    for (const FixtureEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        if (entry.folder) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The copy stays in keep until zip_close, and push_back on a deque never relocates
            // existing elements, so the pointer given to the buffer source stays valid.
            keep.push_back(entry.data);
            // A last argument of 0 tells libzip not to free the buffer, which keep owns.
            zip_source_t* source = zip_source_buffer(archive, keep.back().constData(),
                                                     static_cast<zip_uint64_t>(keep.back().size()), 0);
            // ZIP_FL_OVERWRITE replaces an entry of the same name instead of failing.
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        ASSERT_GE(index, 0) << zip_strerror(archive);
        if (entry.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // The Unix file type lives in the top 16 bits of the external attributes, so S_IFLNK
        // shifted there makes the entry a link whose data is its target.
        if (entry.symlink)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    // The buffers are read and compressed only here, and a non-zero result means no usable archive
    // was written.
    ASSERT_EQ(zip_close(archive), 0);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Lists every entry below folder, hidden and system ones included, with directories as items of
// their own. The paths are relative to folder and sorted, so one QStringList comparison checks a
// whole tree.
QStringList filesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, so a missing output shows up as a content
    // mismatch.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ZipExtractorTest : public ::testing::Test {
protected:
    // Layout: <tmp>/cache/book is the destination, <tmp>/cache/book.zip the archive; anything
    // else appearing in <tmp> means an entry escaped.
    QTemporaryDir tmp;
    QString cache() const { return tmp.path() + "/cache"; }
    QString destination() const { return cache() + "/book"; }
    QString archive() const { return cache() + "/book.zip"; }
    // Each test gets a new fixture and so a new temporary folder: cache exists from the start,
    // book does not.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(cache())); }
};

// safeRelativePath drops . segments, repeated slashes and a trailing slash. It refuses names that
// climb out through .. (also with backslashes), absolute and drive-letter paths, UNC prefixes,
// names that reduce to nothing, and embedded NUL.
TEST(ZipEntryNames, UnsafeNamesAreRefused) {
    const struct {
        const char* name;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"pages.xml", "pages.xml"},
        {"folder/a.mp3", "folder/a.mp3"},
        {"./a//b/./c.jpg", "a/b/c.jpg"},
        {"folder/", "folder"},
        {"../evil.txt", nullptr},
        {"a/../../evil.txt", nullptr},
        {"a/..", nullptr},
        {"/etc/passwd", nullptr},
        {"C:/evil.txt", nullptr},
        {"c:evil.txt", nullptr},
        {"sub\\..\\evil.txt", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"", nullptr},
        {"./", nullptr},
    };
    for (const auto& c : cases) {
        // value_or makes an unexpected refusal print as <refused> in the failure message instead
        // of failing with no value to show.
        const auto got = ZipExtractor::safeRelativePath(QString::fromUtf8(c.name));
        if (c.expected)
            EXPECT_EQ(got.value_or("<refused>"), QString::fromUtf8(c.expected)) << c.name;
        else
            EXPECT_FALSE(got.has_value()) << c.name;
    }
    // The NUL is added with QChar(0) because a C string literal would end at it.
    EXPECT_FALSE(ZipExtractor::safeRelativePath(QString("a") + QChar(0) + "b").has_value());
}

TEST_F(ZipExtractorTest, UnpacksFilesAndFoldersIntoANewDestination) {
    QByteArray big(300 * 1024, 'x');
    // Every seventh byte gets i % 251, so the 300 KiB entry is not one repeated byte and the
    // byte-for-byte comparison below means something.
    for (int i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>(i % 251);
    writeArchive(archive(), {{"pages.xml", "<pages><Table2><fpage>1</fpage></Table2></pages>"},
                             {"folder/", {}, true},
                             {"folder/a.mp3", big},
                             {".0001_B.jpg", "\xFF\xD8jpeg\xFF\xD9", false, false, true}});
    const auto summary = ZipExtractor::extract(archive(), destination());
    // Three, not four: the folder entry makes a directory but is not counted as a written file.
    EXPECT_EQ(summary.filesWritten, 3);
    EXPECT_TRUE(summary.skippedEntries.isEmpty());
    EXPECT_EQ(filesBelow(destination()), (QStringList{".0001_B.jpg", "folder", "folder/a.mp3", "pages.xml"}));
    EXPECT_EQ(readAll(destination() + "/folder/a.mp3"), big);
    // Listing cache too shows nothing was written beside book except the archive itself.
    EXPECT_EQ(filesBelow(cache()), (QStringList{"book", "book.zip", "book/.0001_B.jpg", "book/folder",
                                                "book/folder/a.mp3", "book/pages.xml"}));
}

// An existing destination is merged into: files the archive does not name, like metadata.json,
// stay, while files it does name are replaced.
TEST_F(ZipExtractorTest, MergesIntoAnExistingFolderOverwritingSameNames) {
    ASSERT_TRUE(QDir().mkpath(destination() + "/folder"));
    QFile keep(destination() + "/metadata.json");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("{}");
    keep.close();
    QFile old(destination() + "/folder/a.mp3");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    writeArchive(archive(), {{"folder/a.mp3", "new sound"}, {"pages.xml", "<pages/>"}});
    ZipExtractor::extract(archive(), destination());
    EXPECT_EQ(readAll(destination() + "/folder/a.mp3"), "new sound");
    EXPECT_EQ(readAll(destination() + "/metadata.json"), "{}");
    EXPECT_EQ(filesBelow(cache()), (QStringList{"book", "book.zip", "book/folder", "book/folder/a.mp3",
                                                "book/metadata.json", "book/pages.xml"}));
}

// Each hostile entry sits beside a good one: the hostile one is skipped, nothing lands outside
// the destination, and the good one is still unpacked.
TEST_F(ZipExtractorTest, HostileEntriesAreSkippedAndNothingEscapes) {
    // The absolute target lies inside tmp, so an entry that escaped to it would show up in the
    // listing of tmp below.
    const QString absoluteTarget = tmp.path() + "/absolute.txt";
    const std::vector<FixtureEntry> hostile = {
        {"../escaped.txt", "x"},         {"../../escaped.txt", "x"},
        {"a/../../escaped.txt", "x"},    {absoluteTarget, "x"},
        {"..\\escaped.txt", "x"},        {"C:/escaped.txt", "x"},
        {"link", "../../", false, true}, {"folder/link", "/etc/passwd", false, true},
    };
    // Each hostile entry is tried alone beside one good entry, after the destination left by the
    // previous round is removed.
    for (const FixtureEntry& bad : hostile) {
        SCOPED_TRACE(bad.name.toStdString());
        QDir(destination()).removeRecursively();
        writeArchive(archive(), {bad, {"folder/ok.txt", "ok"}});
        const auto summary = ZipExtractor::extract(archive(), destination());
        // Exactly the hostile name is reported as skipped; the good entry is not.
        EXPECT_EQ(summary.skippedEntries, QStringList{bad.name});
        EXPECT_EQ(filesBelow(tmp.path()), (QStringList{"cache", "cache/book", "cache/book.zip",
                                                       "cache/book/folder", "cache/book/folder/ok.txt"}));
    }
}

// A failed unpack leaves nothing: no destination, no staging folder, no escaped file.
TEST_F(ZipExtractorTest, FailedUnpackLeavesNothingBehind) {
    // 32 MiB of zeros deflates to a tiny entry, so with default options this case is refused as a
    // bomb.
    const QByteArray zeros(32 * 1024 * 1024, '\0');
    QByteArray noise(200 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919) % 256);
    const struct {
        const char* what;
        std::function<void()> make;
        ZipExtractOptions options;
    } cases[] = {
        {"bomb",
         [&] {
             writeArchive(archive(), {{"a.txt", "ok"}, {"bomb.fdata", zeros}});
         },
         {}},
        {"over the size limit",
         [&] {
             // Two stored 200 KiB entries come to 400 KiB, over the 300 KiB maxTotalBytes,
             // although each alone is under it.
             writeArchive(archive(),
                          {{"a.bin", noise, false, false, true}, {"b.bin", noise, false, false, true}});
         },
         ZipExtractOptions{.maxTotalBytes = 300 * 1024}},
        {"truncated",
         [&] {
             // Halving the file cuts off its tail, where libzip writes the central directory.
             writeArchive(archive(), {{"a.bin", noise, false, false, true}, {"b.txt", "tail"}});
             QFile f(archive());
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         {}},
        {"corrupt data",
         [&] {
             writeArchive(archive(), {{"a.txt", "ok"}, {"b.bin", noise, false, false, true}});
             QFile f(archive());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // a.txt and the directory are small, so the middle of the file lies in b.bin's stored
             // bytes and eight of them are overwritten.
             ASSERT_TRUE(f.seek(f.size() / 2));
             f.write("garbage!");
         },
         {}},
        {"not an archive",
         [&] {
             // Opening WriteOnly truncates the archive left by the previous case and writes an
             // HTML page instead.
             QFile f(archive());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("<!DOCTYPE html><html>error</html>");
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_THROW(ZipExtractor::extract(archive(), destination(), c.options), ZipException);
        // A failed case must not even leave cache/book behind.
        EXPECT_EQ(filesBelow(tmp.path()), (QStringList{"cache", "cache/book.zip"}));
    }
}

// A disk that takes only part of a file cut the write short without an error of its own, and
// the unpack failed with "Unknown error"; it says why the file could not be written.
TEST_F(ZipExtractorTest, AFileTheDiskCutsShortSaysWhy) {
    // Bytes that do not compress, so the deflated entry stays within the ratio limit.
    QByteArray noise(1024 * 1024, '\0');
    // A linear congruential step whose top byte feeds each output byte.
    quint32 state = 1;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    const struct {
        const char* what;
        bool stored;
    } cases[] = {{"stored", true}, {"deflated", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeArchive(archive(), {{"a.txt", "ok"}, {"big.bin", noise, false, false, c.stored}});
        std::string message;
        {
            // The entry is 1 MiB, four times the 256 KiB limit that holds while this block runs.
            const lumaret::test::FileSizeLimit limit(256 * 1024);
            try {
                ZipExtractor::extract(archive(), destination(), ZipExtractOptions{.checkFreeSpace = false});
            } catch (const ZipException& error) {
                message = error.what();
            }
        }
        // message stays empty if nothing was thrown, and then this check fails while the next
        // passes.
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        EXPECT_EQ(message.find("Unknown error"), std::string::npos) << message;
        EXPECT_EQ(filesBelow(tmp.path()), (QStringList{"cache", "cache/book.zip"}));
    }
}

// Entries that share archive bytes slip past every check on declared sizes: each size is true,
// the ratio looks modest, yet the archive unpacks to many times its length. They are refused
// before anything is written.
TEST_F(ZipExtractorTest, EntriesSharingArchiveBytesAreRefused) {
    // With 40 entries each quoting all later ones, the 4096-byte kernel appears in all 40 entries'
    // data, so at least 40 × 4096 = 163840 bytes unpack from one copy of it.
    const QByteArray kernel(4096, 'k');
    // The same quoting with the directory listing the inner entry first.
    const QByteArray inner = localHeader("inner.txt", "beta") + "beta";
    // outer's data is inner's header and data, so inner's local header begins at outer.size() -
    // inner.size().
    const QByteArray outer = localHeader("outer.txt", inner) + inner;
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"quoted local headers", quotedOverlapBomb(40, kernel)},
        {"inner entry listed first",
         outer + centralDirectory(
                     {{"inner.txt", "beta", quint32(outer.size() - inner.size())}, {"outer.txt", inner, 0}},
                     quint32(outer.size()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(archive(), c.bytes);
        try {
            ZipExtractor::extract(archive(), destination(), ZipExtractOptions{.checkFreeSpace = false});
            // Reached only if extract returned, which must not happen for either layout.
            ADD_FAILURE() << "unpacked";
        } catch (const ZipException& e) {
            EXPECT_NE(std::string(e.what()).find("share archive bytes"), std::string::npos) << e.what();
        }
        // The refusal comes before any write, so not even the destination folder exists.
        EXPECT_EQ(filesBelow(tmp.path()), (QStringList{"cache", "cache/book.zip"}));
    }
}

// The same layout without the sharing unpacks: the raw writer above makes valid archives.
TEST_F(ZipExtractorTest, RawArchiveWithSeparateEntriesUnpacks) {
    const QByteArray first = localHeader("a.txt", "alpha") + "alpha";
    const QByteArray second = localHeader("b.txt", "beta") + "beta";
    // a.txt sits at 0, b.txt right after it at first.size(), and the directory after both.
    writeBytes(archive(),
               first + second +
                   centralDirectory({{"a.txt", "alpha", 0}, {"b.txt", "beta", quint32(first.size())}},
                                    quint32(first.size() + second.size())));
    const auto summary = ZipExtractor::extract(archive(), destination());
    EXPECT_EQ(summary.filesWritten, 2);
    EXPECT_EQ(readAll(destination() + "/a.txt"), "alpha");
    EXPECT_EQ(readAll(destination() + "/b.txt"), "beta");
}

TEST_F(ZipExtractorTest, FailedUnpackLeavesAnExistingFolderAsItWas) {
    ASSERT_TRUE(QDir().mkpath(destination()));
    QFile page(destination() + "/pages.xml");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("old manifest");
    page.close();
    // pages.xml comes before the bomb entry, so it would already be replaced if writes went
    // straight into the destination.
    writeArchive(archive(),
                 {{"pages.xml", "new manifest"}, {"bomb.fdata", QByteArray(32 * 1024 * 1024, '\0')}});
    EXPECT_THROW(ZipExtractor::extract(archive(), destination()), ZipException);
    // The old content surviving shows the failed unpack left the existing file untouched.
    EXPECT_EQ(readAll(destination() + "/pages.xml"), "old manifest");
    EXPECT_EQ(filesBelow(cache()), (QStringList{"book", "book.zip", "book/pages.xml"}));
}

// Entries too large to hold whole stream through small buffers, stored or deflated, and many small
// entries go to two threads: every byte must still land under its own name.
TEST_F(ZipExtractorTest, LargeAndManyEntriesUnpackIntact) {
    QByteArray large(12 * 1024 * 1024, '\0');
    quint32 state = 1;
    for (qsizetype i = 0; i < large.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Every third byte is random and the other two cycle through seven letters.
        large[i] = static_cast<char>(i % 3 == 0 ? (state >> 24) : 'a' + i % 7); // about 2:1 under deflate
    }
    std::vector<FixtureEntry> entries = {{"large-deflated.bin", large},
                                         {"large-stored.bin", large, false, false, true}};
    for (int i = 0; i < 300; ++i)
        entries.push_back({QString("pages/.%1_B.jpg").arg(i, 4, 10, QLatin1Char('0')),
                           QByteArray::number(i).repeated(50 + i), false, false, i % 2 == 0});
    writeArchive(archive(), entries);
    const auto summary =
        ZipExtractor::extract(archive(), destination(), ZipExtractOptions{.checkFreeSpace = false});
    // 2 large entries plus 300 small ones.
    EXPECT_EQ(summary.filesWritten, 302);
    for (const FixtureEntry& entry : entries)
        ASSERT_EQ(readAll(destination() + "/" + entry.name), entry.data) << entry.name.toStdString();
}

// A local header that names another file, or another checksum, than the directory lets two readers
// see two archives; it is refused before anything is written.
TEST_F(ZipExtractorTest, LocalHeaderDisagreeingWithTheDirectoryIsRefused) {
    const struct {
        const char* what;
        qsizetype at; // offset in the first local header
        char value;
    } cases[] = {
        {"another name", 30, 'z'},
        {"another checksum", 14, '\x55'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt each round, since the round before changed a byte of first.
        QByteArray first = localHeader("a.txt", "alpha") + "alpha";
        const QByteArray second = localHeader("b.txt", "beta") + "beta";
        const QByteArray directory =
            centralDirectory({{"a.txt", "alpha", 0}, {"b.txt", "beta", quint32(first.size())}},
                             quint32(first.size() + second.size()));
        // Offset 14 is the first checksum byte, after 4 signature bytes and five 2-byte fields.
        // Offset 30 is the first name byte, after the 4-byte checksum, two 4-byte sizes and two
        // 2-byte lengths. The directory was built from the unchanged name and data, so it now
        // disagrees with the header.
        first[c.at] = c.value;
        writeBytes(archive(), first + second + directory);
        EXPECT_THROW(ZipExtractor::extract(archive(), destination()), ZipException);
        EXPECT_EQ(filesBelow(tmp.path()), (QStringList{"cache", "cache/book.zip"}));
    }
}

} // namespace
