/*
 * Reads catalogue.json once into a list of books and a category array, pulling the served fields
 * out of each coded book record. It looks books up by product id or code with linear scans.
 * Returned pointers point into the list and stay valid until load runs again.
 */
#include "catalogue.h"

#include <QFile>
#include <QJsonDocument>

namespace lumaret::sample {

bool Catalogue::load(const QString& catalogueDir, QString* error) {
    _dir = catalogueDir;
    _books.clear();
    // Books are cleared before anything is read, so a failed load leaves an empty list.
    QFile file(catalogueDir + QStringLiteral("/catalogue.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + file.fileName();
        return false;
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // An unreadable or unparsable file gives an empty object, whose missing "generator" reads as 0
    // and fails this check too.
    if (root.value("generator").toInt() != kGeneratorVersion) {
        *error = QStringLiteral("catalogue made by another generator version");
        return false;
    }
    for (const QJsonValue& v : root.value("books").toArray()) {
        const QJsonObject o = v.toObject();
        CatalogueBook b;
        b.record = o.value("record").toObject();
        // These keys mirror the ones CatalogueGenerator::bookRecord writes: f01 id, f10 code, f04
        // title, f21 price, f12 year, q58t040 author and q58t030 category.
        b.productId = b.record.value("f01").toInt();
        b.code = b.record.value("f10").toString();
        b.title = b.record.value("f04").toString();
        b.author = b.record.value("q58t040").toObject().value("f04").toString();
        b.categoryId = b.record.value("q58t030").toObject().value("f01").toInt();
        b.price = b.record.value("f21").toInt();
        b.yearBe = b.record.value("f12").toInt();
        b.pages = o.value("pages").toInt();
        b.salesRank = o.value("salesRank").toInt();
        b.digital = o.value("digital").toBool();
        b.preparedArchive = o.value("preparedArchive").toBool();
        _books.push_back(b);
    }
    _categories = root.value("categories").toArray();
    // Checked after the loop, so an empty book list still replaces the categories before failing.
    if (_books.empty()) {
        *error = QStringLiteral("the catalogue holds no books");
        return false;
    }
    return true;
}

const CatalogueBook* Catalogue::byProductId(int productId) const {
    for (const CatalogueBook& b : _books) {
        // The first match wins if two books share an id.
        if (b.productId == productId)
            return &b;
    }
    return nullptr;
}

const CatalogueBook* Catalogue::byCode(const QString& code) const {
    for (const CatalogueBook& b : _books) {
        if (b.code == code)
            return &b;
    }
    return nullptr;
}

} // namespace lumaret::sample
