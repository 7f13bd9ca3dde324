// Service numbers where an id or a status belongs: whole numbers of zero or more, nothing else.
#include "core/utils/strict_number.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// The value of "v" in a JSON text, so the cases read as the service sends them.
QJsonValue parsed(const char* json) {
    return QJsonDocument::fromJson(QByteArray(R"({"v":)") + json + "}").object().value("v");
}

TEST(StrictNumber, onlyWholeNumbersOfZeroOrMoreAreRead) {
    struct Case {
        const char* json;
        std::optional<qint64> read;
    };
    const Case cases[] = {
        {"0", 0},
        {"1", 1},
        {"9", 9},
        {"1.0", 1},
        {"2147483647", 2147483647},
        {"9007199254740991", StrictNumber::kMaxExact},
        {"1.5", std::nullopt},
        {"9.7", std::nullopt},
        {"0.0001", std::nullopt},
        {"-9", std::nullopt},
        {"-1", std::nullopt},
        {"-0.5", std::nullopt},
        {"1e300", std::nullopt},
        {"9007199254740993", std::nullopt},
        {R"("1")", std::nullopt},
        {R"("9")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(StrictNumber::wholeNumber(parsed(c.json)), c.read);
    }
    EXPECT_EQ(StrictNumber::wholeNumber(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

TEST(StrictNumber, aLimitRefusesWhatDoesNotFit) {
    EXPECT_EQ(StrictNumber::wholeNumber(parsed("2147483647"), 2147483647), 2147483647);
    EXPECT_EQ(StrictNumber::wholeNumber(parsed("2147483648"), 2147483647), std::nullopt);
    EXPECT_EQ(StrictNumber::wholeNumber(parsed("5"), 4), std::nullopt);
}

} // namespace
} // namespace lumaret
