/*
 * Resolves the cache folder once per run and builds every path under it from service-supplied
 * names. bookFolder, filePath and newScratchFile all start from directory(). Each returns nullopt
 * instead of a path when that directory is empty or a name fails isBookCode or isSafeComponent.
 * bookOfCacheFile maps names at the cache's top back to book codes.
 */
#include "modules/shelf/data/services/book_cache_location.h"

#include <QDebug>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lumaret {

namespace {

// An empty writableLocation is not absolute, so that candidate is logged and the next one tried;
// when both fail, the empty result is kept for the run.
QString resolveDirectory() {
    const QStringList candidates = {
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/book_cache"),
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
            QStringLiteral("/lumaret_book_cache"),
    };
    for (const QString& candidate : candidates) {
        if (QDir::isAbsolutePath(candidate)) {
            if (QDir().mkpath(candidate))
                return QDir::cleanPath(candidate);
        }
        qDebug().noquote() << "[BookCache] cannot use" << candidate;
    }
    return {};
}

} // namespace

QString BookCacheLocation::directory() {
    // A function-local static: resolved on the first call and never again, even when it came back
    // empty.
    static const QString folder = resolveDirectory();
    return folder;
}

bool BookCacheLocation::isSafeComponent(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // NUL is refused along with both separators, so "a/b", "a\b" and a name holding NUL are
        // all rejected.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    }
    return true;
}

std::optional<QString> BookCacheLocation::bookFolder(const QString& bookId) {
    const QString base = directory();
    if (base.isEmpty() || !isBookCode(bookId))
        return std::nullopt;
    return base + QLatin1Char('/') + bookId;
}

bool BookCacheLocation::isBookCode(const QString& code) {
    // ".scratch" passes isSafeComponent but fails here, which keeps the scratch folder out of
    // reach of any code.
    return isSafeComponent(code) && !code.startsWith(QLatin1Char('.'));
}

QString BookCacheLocation::scratchFolder() {
    const QString base = directory();
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + scratchFolderName();
}

std::optional<QString> BookCacheLocation::newScratchFile(const QString& bookId) {
    const QString base = scratchFolder();
    if (base.isEmpty() || !isBookCode(bookId))
        return std::nullopt;
    const QString folder = base + QLatin1Char('/') + bookId;
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // A 64-bit random number printed as 16 zero-padded lowercase hex digits: 0x1a2b gives
    // "0000000000001a2b.part".
    const quint64 mark = QRandomGenerator::global()->generate64();
    return folder + QLatin1Char('/') + QStringLiteral("%1.part").arg(mark, 16, 16, QLatin1Char('0'));
}

QString BookCacheLocation::bookOfCacheFile(const QString& fileName) {
    // The download's scratch mark: ".~" and a hexadecimal number, before the extension it keeps.
    static const QRegularExpression scratchMark(QStringLiteral("\\.~[0-9a-f]+$"));
    // Worked: "EB1001.~1a2b3c4d.zip.part" loses ".part". The first removal finds no mark because
    // the name ends in ".zip". It then loses ".zip", and the second removal strips ".~1a2b3c4d",
    // giving "EB1001". Only lowercase hex marks are matched.
    QString name = fileName;
    if (name.endsWith(QLatin1String(".part")))
        name.chop(5);
    name.remove(scratchMark);
    if (name.endsWith(QLatin1String(".zip")))
        name.chop(4);
    name.remove(scratchMark);
    return name;
}

std::optional<QString> BookCacheLocation::filePath(const QString& bookId, const QString& fileName) {
    const auto folder = bookFolder(bookId);
    // The file name may start with a dot, unlike the book code.
    if (!folder || !isSafeComponent(fileName))
        return std::nullopt;
    return *folder + QLatin1Char('/') + fileName;
}

} // namespace lumaret
