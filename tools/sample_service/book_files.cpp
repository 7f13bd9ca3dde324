/*
 * Builds the names and contents of one book's files from its catalogue entry: a manifest XML
 * listing every page, a text data file per page and a section file for each page with media areas.
 * Page-based names come from the header's helpers, so the manifest and the files the generator
 * writes share the same four-digit padded names, e.g. page 7 gives ".0007.fdata".
 */
#include "book_files.h"

#include <QXmlStreamWriter>

namespace lumaret::sample {

QString BookFiles::mediaFileName(const CatalogueMediaArea& area) {
    QString name = area.rawName;
    // Example: "intro|1.wav" gives "tcontents.intro_1.wav.fdata"; the trim applies only to the
    // media name.
    name.replace(QLatin1Char('|'), QLatin1Char('_'));
    return QStringLiteral("tcontents.") + name.trimmed() + QStringLiteral(".fdata");
}

QByteArray BookFiles::manifestXml(const CatalogueEntry& book) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("NewDataSet"));
    xml.writeStartElement(QStringLiteral("Table1"));
    xml.writeTextElement(QStringLiteral("fbook"), book.code);
    xml.writeTextElement(QStringLiteral("ftitle"), book.title);
    xml.writeTextElement(QStringLiteral("fcover"), QStringLiteral("tconfig.fcover"));
    // ftotal is the count of pages in the entry, not the highest page number.
    xml.writeTextElement(QStringLiteral("ftotal"), QString::number(book.pages.size()));
    xml.writeEndElement();
    for (const CataloguePage& page : book.pages) {
        xml.writeStartElement(QStringLiteral("Table2"));
        xml.writeTextElement(QStringLiteral("fpage"), QString::number(page.number));
        xml.writeTextElement(QStringLiteral("fdata"), dataName(page.number));
        xml.writeTextElement(QStringLiteral("fmini"), miniImageName(page.number));
        // Pages without media areas get an empty fsections element rather than none, matching the
        // generator, which writes no section file for them.
        xml.writeTextElement(QStringLiteral("fsections"),
                             page.areas.empty() ? QString() : sectionsName(page.number));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray BookFiles::pageData(const CatalogueEntry& book, const CataloguePage& page) {
    // The orientation follows the digital flag: digital books are landscape, all others portrait.
    QByteArray out =
        QStringLiteral("LUMARET-PAGE-DATA 1\nbook=%1\npage=%2\norientation=%3\nimage=%4\nareas=%5\n")
            .arg(book.code)
            .arg(page.number)
            .arg(book.digital ? QStringLiteral("landscape") : QStringLiteral("portrait"))
            .arg(pageImageName(page.number))
            .arg(page.areas.size())
            .toUtf8();
    // Real page data files are a few hundred bytes at least; the client treats shorter ones as broken.
    while (out.size() < 320)
        out += "# reserved for layout data\n";
    // Each filler line is 27 bytes, so the result ends up 320 to 346 bytes long.
    return out;
}

QByteArray BookFiles::sectionsText(const CataloguePage& page) {
    QByteArray out;
    for (const CatalogueMediaArea& a : page.areas) {
        // The two-argument arg fills %2 and %3 with name and mode, leaving %4 to %7 for left, top,
        // right and bottom; the points are the corners clockwise from top-left, e.g.
        // "1:bell.wav:SOUND:100,1000#400,1000#400,1150#100,1150". The raw name keeps its "|".
        out += QStringLiteral("%1:%2:%3:%4,%5#%6,%5#%6,%7#%4,%7\n")
                   .arg(a.id)
                   .arg(a.rawName, a.mode)
                   .arg(a.left)
                   .arg(a.top)
                   .arg(a.right)
                   .arg(a.bottom)
                   .toUtf8();
    }
    return out;
}

} // namespace lumaret::sample
