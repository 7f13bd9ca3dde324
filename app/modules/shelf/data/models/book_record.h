#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace lumaret {

// One book as the book service sends it: a JSON map in which every member may be missing. The
// record is passed around whole (cards, reader, detail page); these accessors are the one way the
// code reads the members it relies on.
class BookRecord {
public:
    BookRecord() = default;
    explicit BookRecord(QJsonObject json) : _json(std::move(json)) {}

    const QJsonObject& json() const { return _json; }
    bool isEmpty() const { return _json.isEmpty(); }

    // "f10": the key of the book's cache folder, cached-books row and notes. Empty when missing.
    QString code() const { return textOf(_json.value(QStringLiteral("f10"))); }
    // "f04".
    QString title() const { return textOf(_json.value(QStringLiteral("f04"))); }
    // "f01" as text (number or text on the wire).
    QString productId() const { return textOf(_json.value(QStringLiteral("f01"))); }
    // "f18".
    QString description() const { return textOf(_json.value(QStringLiteral("f18"))); }
    // "f21"; 0 (free) when missing or not a number.
    double price() const;
    // "q58t040"."f04": the author or publisher.
    QString authorName() const;
    // "q58t030": the category record, empty when missing.
    QJsonObject category() const { return _json.value(QStringLiteral("q58t030")).toObject(); }
    // "q58t055": the category links.
    QJsonArray categoryLinks() const { return _json.value(QStringLiteral("q58t055")).toArray(); }

    // A JSON value as the text the code compares and stores: text as it is, an integral number as
    // its decimal digits (never "123.0"), other numbers in their shortest form, booleans as
    // "true"/"false", null or missing as the empty text, maps and lists as compact JSON.
    static QString textOf(const QJsonValue& value);

    friend bool operator==(const BookRecord& a, const BookRecord& b) { return a._json == b._json; }

private:
    QJsonObject _json;
};

} // namespace lumaret
