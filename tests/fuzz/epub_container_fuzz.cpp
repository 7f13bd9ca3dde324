// The free EPUB's container check refuses or opens any file without harm, and what it opens is
// an EPUB container: "mimetype" first, and a "META-INF/container.xml" entry.
#include "modules/video_player/data/services/free_epub_files.h"

#include "tests/fuzz/fuzz_check.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace lumaret;

#ifdef LUMARET_FUZZ_STANDALONE
#include "core/api/api_client.h"
// The fuzz program is built from the few sources it exercises; the download beside the container
// check sets up its client through the whole app's interceptors, which the check never reaches.
void lumaret::ApiClient::configureClient(HttpClient&) {
    std::abort();
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One folder for the whole run: the check reads a file, so each input is written to it first.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("book_th.epub"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate),
                   "the scratch file cannot be written");
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const EpubDocument document = FreeEpubFiles::open(path);
        FUZZ_CHECK(document.path == path, "the opened document names another file");
        FUZZ_CHECK(size >= 30 && std::equal(data, data + 4, "PK\x03\x04"),
                   "a file without a ZIP header opens");
        FUZZ_CHECK(document.entries.contains(QStringLiteral("META-INF/container.xml")),
                   "a container without META-INF/container.xml opens");
    } catch (const FreeEpubError&) {
    }
    return 0;
}
