/*
 * Tests for the readers that turn loosely typed service JSON into book records, shelf items and
 * list envelopes. Small literal documents, mostly in case tables, pin down how each reader handles
 * missing keys, wrong types and odd numbers. In each case a usable default comes out instead of a
 * failure.
 */
#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/models/list_envelope.h"
#include "modules/shelf/data/models/shelf_item.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Text that is not valid JSON gives a null document, which is not an array, so the helper returns
// an empty object.
QJsonValue parse(const char* text) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// code() accepts any JSON type. A whole double prints without a fraction, so 123.0 reads "123",
// and 1e300 keeps 17 significant digits. An array comes back as compact JSON, and null and a
// missing key both give an empty string.
TEST(BookRecordTest, CodeIsOneTextWhateverTheServiceSent) {
    const struct {
        const char* json;
        const char* code;
    } cases[] = {
        {R"({"f10": "B-12"})", "B-12"},
        {R"({"f10": 123})", "123"},
        {R"({"f10": 123.0})", "123"},
        {R"({"f10": -7})", "-7"},
        {R"({"f10": 1.5})", "1.5"},
        {R"({"f10": 1e300})", "1.0000000000000001e+300"},
        {R"({"f10": true})", "true"},
        {R"({"f10": null})", ""},
        {R"({})", ""},
        {R"({"f10": [1, "a"]})", R"([1,"a"])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookRecord(parse(c.json).toObject()).code(), QString::fromUtf8(c.code)) << c.json;
}

// The author name comes from the nested "q58t040" object, and a nested value that is not an object
// gives an empty name. The price takes a number or a numeric string, so "0" reads as 0.0.
TEST(BookRecordTest, ReadsNestedNamesAndPrice) {
    const BookRecord record(
        parse(R"({"f01": 42, "f04": "T", "f21": "0", "q58t040": {"f04": "Author"}})").toObject());
    EXPECT_EQ(record.productId(), QStringLiteral("42"));
    EXPECT_EQ(record.title(), QStringLiteral("T"));
    EXPECT_EQ(record.authorName(), QStringLiteral("Author"));
    EXPECT_EQ(record.price(), 0.0);
    EXPECT_EQ(BookRecord(parse(R"({"f21": 120.5})").toObject()).price(), 120.5);
    EXPECT_EQ(BookRecord(parse(R"({"q58t040": "not a map"})").toObject()).authorName(), QString());
}

TEST(ShelfItemTest, ItemWithoutNestedRecordHasNoCode) {
    // Without a nested "q58t050" object there is no book, and a string in its place still gives an
    // empty code.
    EXPECT_FALSE(ShelfItem(parse(R"({"is_in_shelf": true})").toObject()).book().has_value());
    EXPECT_EQ(ShelfItem(parse(R"({"q58t050": "x"})").toObject()).bookCode(), QString());
    const ShelfItem item(parse(R"({"q58t050": {"f10": 9}, "is_shelved": true})").toObject());
    EXPECT_EQ(item.bookCode(), QStringLiteral("9"));
    EXPECT_TRUE(item.isInShelf());
}

// "items" wins over "data" only when it is an array, so a null "items" falls through to "data". A
// total counts only as a non-negative whole number, so -4 and 2.5 both become 0.
TEST(ListEnvelopeTest, PicksTheListFromEachForm) {
    const struct {
        const char* json;
        int entries;
        int total;
    } cases[] = {
        {R"([{"a":1},{"a":2}])", 2, 0},
        {R"({"items": [{}], "data": [{}, {}]})", 1, 0},
        {R"({"items": null, "data": [{}, {}]})", 2, 0},
        {R"({"total": 5})", 0, 5},
        {R"({"data": [{}], "total": 3})", 1, 3},
        {R"({"items": "oops"})", 0, 0},
        {R"({"total": -4})", 0, 0},
        {R"({"total": 2.5})", 0, 0},
    };
    for (const auto& c : cases) {
        const ListEnvelope envelope = ListEnvelope::from(parse(c.json));
        EXPECT_EQ(envelope.entries.size(), c.entries) << c.json;
        EXPECT_EQ(envelope.total, c.total) << c.json;
    }
    EXPECT_TRUE(ListEnvelope::from(QJsonValue(QStringLiteral("text"))).entries.isEmpty());
}

// What the user's shelf answer must be to be read at all; the home lists take the entries as
// they come either way.
TEST(ListEnvelopeTest, OnlyAListOrAnObjectWithAListIsReadable) {
    const struct {
        QJsonValue body;
        bool readable;
    } cases[] = {
        {parse(R"([{"a":1}])"), true},
        {parse(R"({"items": [], "total": 0})"), true},
        {parse(R"({"items": null, "data": []})"), true},
        {parse(R"({"total": 5})"), true},
        {parse(R"({"items": "oops"})"), false},
        {parse(R"({"items": {"f10": "X"}})"), false},
        {parse(R"({"items": null, "data": 4})"), false},
        {QJsonValue(QStringLiteral("<html>")), false},
        {QJsonValue(QJsonValue::Undefined), false},
        {QJsonValue(QJsonValue::Null), false},
    };
    // The body is wrapped in an array for the failure message, since a document holds only an
    // array or an object, never a bare string or null.
    for (const auto& c : cases)
        EXPECT_EQ(ListEnvelope::from(c.body).readable, c.readable)
            << QJsonDocument(QJsonArray{c.body}).toJson().constData();
}

} // namespace
} // namespace lumaret
