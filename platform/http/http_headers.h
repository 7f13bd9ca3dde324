#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace lumaret {

// An ordered list of HTTP header fields whose names compare without regard to case, so that a
// request carries at most one field of each name ("Accept" replaces "accept").
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QString, QString>> fields);

    // Replaces every field of that name (any case) with one field; the new spelling wins.
    void set(const QString& name, const QString& value);
    void remove(const QString& name);
    bool contains(const QString& name) const;
    // The value of the first field of that name, or a null string.
    QString value(const QString& name) const;
    // Sets every field of `other` over these (the other's values win).
    void merge(const HttpHeaders& other);

    const QList<QPair<QString, QString>>& fields() const { return _fields; }
    bool isEmpty() const { return _fields.isEmpty(); }
    qsizetype size() const { return _fields.size(); }

    bool operator==(const HttpHeaders& other) const = default;

private:
    QList<QPair<QString, QString>> _fields;
};

} // namespace lumaret
