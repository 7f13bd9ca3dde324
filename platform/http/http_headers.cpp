/*
 * Keeps header fields as an ordered list. set() removes every field of the same name, in any case,
 * before appending, so each name appears once and a field that is set moves to the end.
 */
#include "platform/http/http_headers.h"

namespace lumaret {

HttpHeaders::HttpHeaders(std::initializer_list<QPair<QString, QString>> fields) {
    // A name repeated in the list keeps only its last value.
    for (const auto& field : fields)
        set(field.first, field.second);
}

void HttpHeaders::set(const QString& name, const QString& value) {
    // Setting "accept" over "Accept" leaves only "accept", now last in the list.
    remove(name);
    _fields.append({name, value});
}

void HttpHeaders::remove(const QString& name) {
    _fields.removeIf([&](const auto& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(const QString& name) const {
    for (const auto& field : _fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString HttpHeaders::value(const QString& name) const {
    for (const auto& field : _fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return {};
}

void HttpHeaders::merge(const HttpHeaders& other) {
    for (const auto& field : other._fields)
        set(field.first, field.second);
}

} // namespace lumaret
