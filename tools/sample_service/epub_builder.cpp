/*
 * Builds an EPUB by writing each part as a file in a scratch folder, listing each archive name
 * with its source file, then zipping that list to the target path. One pass over the pages writes
 * the chapters and collects the manifest items, spine entries and navigation links. The package
 * and navigation files are written after that pass because they embed the collected text. The
 * scratch folder is wiped before building and again after zipping.
 */
#include "epub_builder.h"

#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumaret::sample {

namespace {
bool writeText(const QString& path, const QString& text) {
    // Makes the parent folder first; after write() wipes the work folder, this is what creates it
    // again.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // write() returns -1 on error, so a write of zero bytes still counts as success.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}
} // namespace

bool EpubBuilder::write(const CatalogueEntry& book, const QString& epubPath, const QString& workDir,
                        QString* error) {
    // Clears whatever an earlier run left in the work folder before any part is written.
    QDir(workDir).removeRecursively();
    // The title is escaped once and reused in every chapter, the navigation and the package
    // document.
    const QString title = escaped(book.title);
    QString manifest, spine, nav;
    // mimetype comes first in the list because an EPUB's mimetype must be the first member of the
    // archive; the next three entries are the fixed parts.
    QList<ZipEntry> entries{
        {QStringLiteral("mimetype"), workDir + QStringLiteral("/mimetype"), true},
        {QStringLiteral("META-INF/container.xml"), workDir + QStringLiteral("/container.xml")},
        {QStringLiteral("OEBPS/content.opf"), workDir + QStringLiteral("/content.opf")},
        {QStringLiteral("OEBPS/nav.xhtml"), workDir + QStringLiteral("/nav.xhtml")}};
    // ok is chained with &&, so after the first failed write no further files are written,
    // although the loop still builds its strings.
    bool ok =
        writeText(workDir + QStringLiteral("/mimetype"), QStringLiteral("application/epub+zip")) &&
        writeText(workDir + QStringLiteral("/container.xml"),
                  QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                      "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
                      "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n"));
    for (const CataloguePage& page : book.pages) {
        // Page 7, for instance, yields id p7, file p7.xhtml, one manifest item, one spine itemref
        // and one navigation link, all in page order.
        const QString id = QStringLiteral("p%1").arg(page.number);
        const QString file = id + QStringLiteral(".xhtml");
        manifest += QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>")
                        .arg(id, file);
        spine += QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
        nav += QStringLiteral("<li><a href=\"%1\">หน้า %2</a></li>").arg(file).arg(page.number);
        ok = ok &&
             writeText(workDir + QLatin1Char('/') + file,
                       QStringLiteral(
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"th\"><head><title>%1</title>"
                           "</head><body><h1>%1</h1><h2>หน้า %2</h2><p>%3</p></body></html>\n")
                           .arg(title)
                           .arg(page.number)
                           .arg(escaped(book.description)));
        // Each chapter sits under OEBPS/ in the archive, beside content.opf, so the package's
        // plain hrefs resolve.
        entries.append({QStringLiteral("OEBPS/") + file, workDir + QLatin1Char('/') + file});
    }
    // These two files are written after the loop because they hold the collected nav, manifest and
    // spine text; a multi-argument arg() fills every marker in one pass, so a % sequence inside
    // the substituted text is left alone.
    ok = ok &&
         writeText(
             workDir + QStringLiteral("/nav.xhtml"),
             QStringLiteral(
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                 "<head><title>%1</title></head><body><nav "
                 "epub:type=\"toc\"><ol>%2</ol></nav></body></html>\n")
                 .arg(title, nav)) &&
         writeText(
             workDir + QStringLiteral("/content.opf"),
             QStringLiteral(
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"uid\">"
                 "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                 "<dc:identifier id=\"uid\">urn:lumaret:%1</dc:identifier><dc:title>%2</dc:title>"
                 "<dc:creator>%3</dc:creator><dc:language>th</dc:language>"
                 "<meta property=\"dcterms:modified\">2024-01-01T00:00:00Z</meta></metadata>"
                 "<manifest><item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                 "properties=\"nav\"/>%4</manifest><spine>%5</spine></package>\n")
                 .arg(book.code, title, escaped(book.author), manifest, spine));
    // The message names the work folder because any of the part writes may have been the one that
    // failed.
    if (!ok) {
        *error = QStringLiteral("cannot write the EPUB parts in ") + workDir;
        return false;
    }
    // ZipWriter fills error itself on failure, and the scratch folder is removed whether or not
    // the archive was written.
    const bool written = ZipWriter::write(epubPath, entries, error);
    QDir(workDir).removeRecursively();
    return written;
}

} // namespace lumaret::sample
