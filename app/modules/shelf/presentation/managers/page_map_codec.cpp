#include "modules/shelf/presentation/managers/page_map_codec.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QDomNodeList>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace lumaret {

namespace {

PageEntry entryOf(const QDomElement& element) {
    PageEntry entry;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        entry.insert(attribute.name(), attribute.value());
    }
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            entry.insert(child.toElement().tagName(), child.toElement().text());
    }
    return entry;
}

QList<PageEntry> entriesNamed(const QDomDocument& document, const QString& name) {
    QList<PageEntry> entries;
    const QDomNodeList elements = document.elementsByTagName(name);
    entries.reserve(elements.count());
    for (int i = 0; i < elements.count(); ++i)
        entries.append(entryOf(elements.item(i).toElement()));
    return entries;
}

} // namespace

QList<PageEntry> PageMapCodec::parseManifest(const QByteArray& xml) {
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(xml, &message, &line, &column))
        throw PageMapError(QStringLiteral("manifest is not well-formed at line %1, column %2: %3")
                               .arg(line)
                               .arg(column)
                               .arg(message)
                               .toStdString());
    QList<PageEntry> pages = entriesNamed(document, QStringLiteral("page"));
    if (pages.isEmpty())
        pages = entriesNamed(document, QStringLiteral("Table2"));
    return pages;
}

PageMap PageMapCodec::decodeMetadata(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw PageMapError(QStringLiteral("page map is not JSON at offset %1: %2")
                               .arg(error.offset)
                               .arg(error.errorString())
                               .toStdString());
    if (!document.isObject())
        throw PageMapError("page map is not a JSON object");
    PageMap pages;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        bool isNumber = false;
        const int index = it.key().toInt(&isNumber);
        if (!isNumber || index < 0)
            throw PageMapError(("page map member is not a page index: " + it.key()).toStdString());
        if (!it.value().isObject())
            throw PageMapError(("page map entry is not an object: " + it.key()).toStdString());
        PageEntry entry;
        const QJsonObject fields = it.value().toObject();
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            if (!field.value().isString())
                throw PageMapError(
                    ("page map field is not a text: " + it.key() + "." + field.key()).toStdString());
            entry.insert(field.key(), field.value().toString());
        }
        pages.insert(index, entry);
    }
    return pages;
}

QByteArray PageMapCodec::encodeMetadata(const PageMap& pages) {
    QJsonObject root;
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        QJsonObject fields;
        for (auto field = it->begin(); field != it->end(); ++field)
            fields.insert(field.key(), field.value());
        root.insert(QString::number(it.key()), fields);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace lumaret
