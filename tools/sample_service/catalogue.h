#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace lumaret::sample {

// One book as the service serves it: the book record with coded keys and what the content
// servers know about its files.
struct CatalogueBook {
    int productId = 0;
    QString code;
    QString title;
    QString author;
    int categoryId = 0;
    int price = 0;
    int yearBe = 0;
    int pages = 0;
    int salesRank = 0;
    bool digital = false;
    bool preparedArchive = true;
    QJsonObject record;
};

// The generated catalogue, read once at start from "catalogue.json" in the catalogue folder and
// never changed afterwards (so handlers on several threads may read it freely).
class Catalogue {
public:
    static constexpr int kGeneratorVersion = 4;
    // A large book for throughput benchmarks, served by the content servers but not listed:
    // kBenchPages pages whose image, data and media-section files share one blob each.
    static constexpr const char* kBenchCode = "BENCH1000";
    static constexpr int kBenchPages = 1000;

    bool load(const QString& catalogueDir, QString* error);

    const std::vector<CatalogueBook>& books() const { return _books; }
    const CatalogueBook* byProductId(int productId) const;
    const CatalogueBook* byCode(const QString& code) const;
    QJsonArray categories() const { return _categories; }

    QString dir() const { return _dir; }
    QString bookDir(const QString& code) const { return _dir + QStringLiteral("/books/") + code; }
    QString preparedArchivePath(const QString& code) const {
        return _dir + QStringLiteral("/archives/") + code + ".zip";
    }
    QString epubPath(const QString& fileName) const { return _dir + QStringLiteral("/epub/") + fileName; }
    QString benchPath(const QString& fileName) const { return _dir + QStringLiteral("/bench/") + fileName; }
    QString placeholderPath() const { return _dir + QStringLiteral("/placeholder_140x190.png"); }

private:
    QString _dir;
    std::vector<CatalogueBook> _books;
    QJsonArray _categories;
};

} // namespace lumaret::sample
