#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

namespace lumaret {

// One page of a book's page map: the attribute and child-element names of its manifest element
// ("fpage", "fdata", "fmini", "fsections", ...) to their texts. A plain list of a handful of
// fields: a book holds thousands of these, each built on a worker and freed on the UI thread,
// so an entry costs one allocation for its fields plus their texts (keys are shared between
// entries by whoever builds them). Inserting and finding stay constant-time per field however
// many fields an entry has.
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
        const qsizetype at = indexOf(key);
        return at < 0 ? QString() : _fields.at(at).value;
    }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // A later value under a key replaces the earlier one, in its place.
    void insert(const QString& key, QString value) {
        if (const qsizetype at = indexOf(key); at >= 0) {
            _fields[at].value = std::move(value);
            return;
        }
        _fields.append(Field{key, std::move(value)});
        if (!_index.isEmpty())
            _index.insert(key, _fields.size() - 1);
        else if (_fields.size() > kScannedFields)
            buildIndex();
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
            const qsizetype mine = other.indexOf(field.key);
            return mine >= 0 && other._fields.at(mine).value == field.value;
        });
    }

private:
    // A real page has a handful of fields, found fastest by a scan; an element with thousands of
    // distinct children (a crafted manifest) would make every insert a scan of all before it.
    static constexpr qsizetype kScannedFields = 16;

    qsizetype indexOf(const QString& key) const {
        if (!_index.isEmpty())
            return _index.value(key, -1);
        for (qsizetype i = 0; i < _fields.size(); ++i) {
            if (_fields.at(i).key == key)
                return i;
        }
        return -1;
    }
    void buildIndex() {
        _index.reserve(_fields.size() * 2);
        for (qsizetype i = 0; i < _fields.size(); ++i)
            _index.insert(_fields.at(i).key, i);
    }

    QList<Field> _fields;
    // Key to position, only once the entry outgrows a scan; empty (no allocation) otherwise.
    QHash<QString, qsizetype> _index;
};

} // namespace lumaret
