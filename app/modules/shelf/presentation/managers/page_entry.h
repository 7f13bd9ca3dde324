#pragma once

#include <QList>
#include <QString>

#include <algorithm>

namespace lumaret {

// One page of a book's page map: the attribute and child-element names of its manifest element
// ("fpage", "fdata", "fmini", "fsections", ...) to their texts. A plain list of a handful of
// fields: a book holds thousands of these, each built on a worker and freed on the UI thread,
// so an entry costs one allocation for its fields plus their texts (keys are shared between
// entries by whoever builds them).
class PageEntry {
public:
    struct Field {
        QString key;
        QString value;
        bool operator==(const Field&) const = default;
    };

    PageEntry() = default;
    PageEntry(std::initializer_list<Field> fields) {
        for (const Field& field : fields)
            insert(field.key, field.value);
    }

    // The text under `key`, or an empty text when the entry has none.
    QString value(const QString& key) const {
        const Field* field = find(key);
        return field ? field->value : QString();
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // A later value under a key replaces the earlier one, in its place.
    void insert(const QString& key, QString value) {
        for (Field& field : _fields) {
            if (field.key == key) {
                field.value = std::move(value);
                return;
            }
        }
        _fields.append(Field{key, std::move(value)});
    }
    qsizetype size() const { return _fields.size(); }
    bool isEmpty() const { return _fields.isEmpty(); }
    // In first-insertion order.
    const QList<Field>& fields() const { return _fields; }

    // Same keys with the same texts, in any order.
    bool operator==(const PageEntry& other) const {
        if (_fields.size() != other._fields.size())
            return false;
        return std::all_of(_fields.begin(), _fields.end(), [&](const Field& field) {
            const Field* mine = other.find(field.key);
            return mine && mine->value == field.value;
        });
    }

private:
    const Field* find(const QString& key) const {
        for (const Field& field : _fields) {
            if (field.key == key)
                return &field;
        }
        return nullptr;
    }

    QList<Field> _fields;
};

} // namespace lumaret
