/*
 * Builds a ZIP archive from files on disk under the target name plus ".part", then swaps it into
 * place by rename, so the target is only ever replaced by a complete archive.
 */
#include "zip_writer.h"

#include <QFile>

#include <zip.h>

namespace lumaret::sample {

bool ZipWriter::write(const QString& zipPath, const QList<ZipEntry>& entries, QString* error) {
    const QString partial = zipPath + QStringLiteral(".part");
    QFile::remove(partial);
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        *error = QStringLiteral("cannot create ") + partial;
        return false;
    }
    for (const ZipEntry& entry : entries) {
        zip_source_t* source =
            zip_source_file(archive, QFile::encodeName(entry.sourcePath).constData(), 0, -1);
        if (!source) {
            *error = QStringLiteral("cannot read ") + entry.sourcePath;
            // zip_discard frees the archive without writing anything, so the target file stays
            // untouched.
            zip_discard(archive);
            return false;
        }
        const zip_int64_t index = zip_file_add(archive, entry.name.toUtf8().constData(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A failed zip_file_add leaves the source owned by the caller, so it is freed here;
            // after a successful add the archive owns it.
            zip_source_free(source);
            *error =
                QStringLiteral("cannot add %1: %2").arg(entry.name, QString::fromUtf8(zip_strerror(archive)));
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // libzip reads the source files and writes the archive only at close, so read errors can also
    // show up here.
    if (zip_close(archive) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(partial, QString::fromUtf8(zip_strerror(archive)));
        zip_discard(archive);
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the old archive is removed first.
    QFile::remove(zipPath);
    if (!QFile::rename(partial, zipPath)) {
        *error = QStringLiteral("cannot rename ") + partial;
        return false;
    }
    return true;
}

} // namespace lumaret::sample
