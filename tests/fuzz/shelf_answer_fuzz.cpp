// The shelf's reading of a list answer takes any body without harm: the entries are the bare
// list, else a non-null "items", else a non-null "data"; a total is a whole number or marks the
// answer unreadable, and a null total is no total; every entry becomes a shelf item whose book code, when it
// has one, is what its nested record's "f10" says.
#include "core/api/api_answer.h"
#include "modules/shelf/data/models/list_envelope.h"
#include "modules/shelf/data/models/shelf_item.h"

#include "tests/fuzz/fuzz_check.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace lumaret;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ApiAnswer answer;
    answer.status = 200;
    answer.body = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonValue body = answer.json();
    const ListEnvelope envelope = ListEnvelope::from(body);

    QJsonArray expected;
    if (body.isArray()) {
        expected = body.toArray();
    } else if (body.isObject()) {
        const QJsonValue items = body.toObject().value(QStringLiteral("items"));
        const QJsonValue list = body.toObject().value(QStringLiteral("data"));
        if (!items.isUndefined() && !items.isNull())
            expected = items.toArray();
        else if (!list.isUndefined() && !list.isNull())
            expected = list.toArray();
    }
    FUZZ_CHECK(envelope.entries == expected, "the entries are not the answer's list");
    FUZZ_CHECK(envelope.total >= 0, "a negative total is taken");
    const QJsonValue total =
        body.isObject() ? body.toObject().value(QStringLiteral("total")) : QJsonValue(QJsonValue::Undefined);
    if (envelope.totalIsInteger && total.isDouble())
        FUZZ_CHECK(std::trunc(total.toDouble()) == total.toDouble(), "a fractional total counts as whole");
    if (!total.isUndefined() && !total.isNull() && !total.isDouble())
        FUZZ_CHECK(!envelope.totalIsInteger, "a total that is not a number counts as whole");
    if (total.isUndefined() || total.isNull())
        FUZZ_CHECK(envelope.total == 0, "a missing or null total is taken for a count");

    for (const QJsonValue& entry : envelope.entries) {
        const ShelfItem item(entry.toObject());
        const std::optional<BookRecord> book = item.book();
        if (!book) {
            FUZZ_CHECK(item.bookCode().isEmpty(), "an item without a record has a book code");
            continue;
        }
        FUZZ_CHECK(item.bookCode() == BookRecord::textOf(book->json().value(QStringLiteral("f10"))),
                   "an item's book code is not its record's f10");
        item.isInShelf();
    }
    return 0;
}
