// Every seed and every kept finding of the fuzz targets, replayed through their harnesses: a
// broken invariant aborts with its reason, so a fixed fault stays fixed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

// Each use declares a C-linkage function lumaretFuzz_<name> taking the input bytes and their size;
// each name also picks its folder under the corpus.
#define LUMARET_FUZZ_HARNESS(name) extern "C" int lumaretFuzz_##name(const uint8_t* data, size_t size);
LUMARET_FUZZ_HARNESS(codec)
LUMARET_FUZZ_HARNESS(manifest)
LUMARET_FUZZ_HARNESS(media_section)
LUMARET_FUZZ_HARNESS(zip)
LUMARET_FUZZ_HARNESS(http_download)
LUMARET_FUZZ_HARNESS(page_map_manifest)
LUMARET_FUZZ_HARNESS(page_map_cache)
LUMARET_FUZZ_HARNESS(epub_container)
LUMARET_FUZZ_HARNESS(shelf_answer)

namespace {

using Harness = int (*)(const uint8_t*, size_t);

struct Target {
    const char* name;
    Harness harness;
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};

// Files are read in name order, hidden ones included; an empty folder fails, so a target with no
// seeds cannot pass unnoticed.
TEST_P(CorpusReplay, EveryKeptInputHoldsTheInvariants) {
    const QDir folder(QStringLiteral(LUMARET_FUZZ_CORPUS "/") + QLatin1String(GetParam().name));
    const QStringList inputs = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_FALSE(inputs.isEmpty()) << "no seeds in " << folder.path().toStdString();
    for (const QString& name : inputs) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A broken invariant aborts inside the harness with its reason, so this check sees only
        // completed runs.
        EXPECT_EQ(
            GetParam().harness(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
    }
}

// Each target's name also names its test instance, so output shows which corpus failed.
INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         ::testing::Values(Target{"codec", lumaretFuzz_codec},
                                           Target{"manifest", lumaretFuzz_manifest},
                                           Target{"media_section", lumaretFuzz_media_section},
                                           Target{"zip", lumaretFuzz_zip},
                                           Target{"http_download", lumaretFuzz_http_download},
                                           Target{"page_map_manifest", lumaretFuzz_page_map_manifest},
                                           Target{"page_map_cache", lumaretFuzz_page_map_cache},
                                           Target{"epub_container", lumaretFuzz_epub_container},
                                           Target{"shelf_answer", lumaretFuzz_shelf_answer}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
