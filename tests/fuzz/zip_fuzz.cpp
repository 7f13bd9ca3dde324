// Whatever the archive, the extractor writes only inside its destination, never more than its
// byte limit, no links, and leaves nothing at all (no destination, no staging folder) when it
// fails.
#include "platform/zip/zip_extractor.h"

#include "tests/fuzz/fuzz_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace lumaret;

namespace {

constexpr qint64 kLimit = 1 << 20;

// Every path below root, relative to it.
QStringList everythingBelow(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // <base>/run/book.zip is the archive and <base>/run/book the destination; anything else that
    // appears below <base> escaped.
    static QTemporaryDir base;
    FUZZ_CHECK(base.isValid(), "no temporary folder");
    const QString run = base.path() + QStringLiteral("/run");
    QDir(run).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(run), "cannot create the run folder");
    const QString archive = run + QStringLiteral("/book.zip");
    const QString destination = run + QStringLiteral("/book");
    {
        QFile file(archive);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly), "cannot write the archive");
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    ZipExtractOptions options;
    options.maxTotalBytes = kLimit;
    options.checkFreeSpace = false;
    bool ok = false;
    ZipExtractSummary summary;
    try {
        summary = ZipExtractor::extract(archive, destination, options);
        ok = true;
    } catch (const ZipException&) {
    }

    const QStringList below = everythingBelow(base.path());
    if (!ok) {
        FUZZ_CHECK(below == (QStringList{QStringLiteral("run"), QStringLiteral("run/book.zip")}),
                   "a failed unpack leaves files behind");
        return 0;
    }
    qint64 total = 0;
    int files = 0;
    for (const QString& path : below) {
        if (path == QLatin1String("run") || path == QLatin1String("run/book.zip"))
            continue;
        FUZZ_CHECK(path == QLatin1String("run/book") || path.startsWith(QLatin1String("run/book/")),
                   "an entry landed outside the destination");
        const QFileInfo info(base.path() + QLatin1Char('/') + path);
        FUZZ_CHECK(!info.isSymLink(), "an entry became a link");
        if (info.isFile()) {
            total += info.size();
            ++files;
        }
    }
    FUZZ_CHECK(total <= kLimit, "the unpack wrote more than its limit");
    FUZZ_CHECK(summary.bytesWritten <= kLimit, "the summary counts more than the limit");
    // Entries of one name overwrite each other, so the disk may hold fewer bytes than were written.
    FUZZ_CHECK(total <= summary.bytesWritten && files <= summary.filesWritten,
               "files appeared that were not written");
    return 0;
}
