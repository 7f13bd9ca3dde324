// The vocabulary tables and the key lookup: both languages hold the same keys, texts are exact,
// and "%a" arguments are inserted once each.
#include "core/localization/app_translations.h"
#include "core/localization/tr_key.h"
#include "tests/app/support/registered_localization.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

QStringList keysOf(const TranslationTable& table) {
    QStringList keys;
    for (const auto& entry : table)
        keys.append(entry.first);
    return keys;
}

void initBoth(const QString& language) {
    test::registeredLocalization().init(
        {{QStringLiteral("th"), AppTranslations::thai()}, {QStringLiteral("en"), AppTranslations::english()}},
        language);
}

TEST(AppTranslations, BothLanguagesHoldTheSameKeys) {
    const QStringList thaiKeys = keysOf(AppTranslations::thai());
    const QStringList englishKeys = keysOf(AppTranslations::english());
    QSet<QString> thai(thaiKeys.begin(), thaiKeys.end());
    const QSet<QString> english(englishKeys.begin(), englishKeys.end());
    // The one key English leaves out on purpose: it shows "digitalbook_shelf" as its key.
    EXPECT_TRUE(thai.remove(QStringLiteral("digitalbook_shelf")));
    EXPECT_FALSE(english.contains(QStringLiteral("digitalbook_shelf")));

    const QStringList onlyThai = QSet<QString>(thai).subtract(english).values();
    const QStringList onlyEnglish = QSet<QString>(english).subtract(thai).values();
    EXPECT_TRUE(onlyThai.isEmpty()) << "only in Thai: " << onlyThai.join(", ").toStdString();
    EXPECT_TRUE(onlyEnglish.isEmpty()) << "only in English: " << onlyEnglish.join(", ").toStdString();
    EXPECT_FALSE(thai.isEmpty());
}

TEST(AppTranslations, NoKeyTwiceAndNoTextMissing) {
    for (const TranslationTable* table : {&AppTranslations::thai(), &AppTranslations::english()}) {
        QSet<QString> seen;
        for (const auto& [key, text] : *table) {
            EXPECT_FALSE(seen.contains(key)) << key.toStdString();
            seen.insert(key);
            if (key != QStringLiteral("optional")) {
                EXPECT_FALSE(text.isEmpty()) << key.toStdString();
            }
        }
    }
}

struct TextCase {
    const char* language;
    const char* key;
    const char* expected;
};

class LookupText : public ::testing::TestWithParam<TextCase> {};

TEST_P(LookupText, ShowsTheTableText) {
    const TextCase& c = GetParam();
    initBoth(QString::fromUtf8(c.language));
    EXPECT_EQ(trKey(QString::fromUtf8(c.key)).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LookupText,
    ::testing::Values(TextCase{"th", "book_categories", "หมวดหมู่หนังสือ"},
                      TextCase{"en", "book_categories", "Book Categories"},
                      TextCase{"th", "home_digital_books", "🔥 ดิจิตอลบุ๊ค"},
                      TextCase{"en", "home_best_sellers", "🏆 Popular E-Books"},
                      // leading and trailing blanks are part of the text
                      TextCase{"th", "new_user", "สมัครสมาชิกใหม่? "}, TextCase{"en", "and_the", " and the "},
                      TextCase{"th", "and_the", " และ "},
                      // quotes inside texts
                      TextCase{"th", "wishlist_subtitle", "กดปุ่ม \"สนใจ\" เพื่อบันทึกรายการหนังสือที่คุณสนใจ"},
                      TextCase{"en", "inquiry_subtitle", "Click \"Inquire\" to send a message to admin..."},
                      // English rows that keep the Thai text
                      TextCase{"en", "reset_password_header", "เปลี่ยนรหัสผ่าน"},
                      TextCase{"en", "new_password_sub", "กรอกรหัสผ่าน เพื่อเปลี่ยนเข้าสู่ระบบใหม่"},
                      TextCase{"th", "digitalbook_shelf", "ดิจิตอลบุ๊ค"},
                      TextCase{"th", "pagination_format", "%a-%a จาก %a เล่ม"},
                      // a key in no table, and the one key English lacks, show as themselves
                      TextCase{"th", "search", "search"}, TextCase{"en", "search", "search"},
                      TextCase{"en", "digitalbook_shelf", "digitalbook_shelf"},
                      // the empty text is a text, not a missing key
                      TextCase{"th", "optional", ""}, TextCase{"en", "optional", ""}));

struct ArgsCase {
    const char* language;
    const char* key;
    QStringList args;
    const char* expected;
};

class SubstituteArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(SubstituteArgs, InsertsEachArgumentOnce) {
    const ArgsCase& c = GetParam();
    initBoth(QString::fromUtf8(c.language));
    EXPECT_EQ(trKey(QString::fromUtf8(c.key), c.args).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SubstituteArgs,
    ::testing::Values(ArgsCase{"en", "customer_name", {QStringLiteral("Ann")}, "Customer Name: Ann"},
                      ArgsCase{"th", "pages_count", {QStringLiteral("12")}, "12 หน้า"},
                      ArgsCase{"en", "pagination_format", {"1", "20", "45"}, "1-20 of 45 Books"},
                      // an argument holding the placeholder is not scanned again, and later ones still land
                      ArgsCase{"en", "pagination_format", {"%a", "2", "3"}, "%a-2 of 3 Books"},
                      ArgsCase{"en", "saving_book_to_device", {"100%a"}, "Saving \"100%a\" to device..."},
                      // an argument that is a key of the current table shows that key's text
                      ArgsCase{"th", "customer_name", {QStringLiteral("yes")}, "ชื่อลูกค้า: ใช่"},
                      ArgsCase{"en", "customer_name", {QStringLiteral("yes")}, "Customer Name: Yes"},
                      // fewer arguments than placeholders leaves the rest; more are ignored
                      ArgsCase{"en", "pagination_format", {"1"}, "1-%a of %a Books"},
                      ArgsCase{"en", "pages_count", {"3", "4"}, "3 Pages"},
                      // a missing key is its own pattern
                      ArgsCase{"en", "no_such_key %a", {"x"}, "no_such_key x"}));

TEST(LocalizationService, LanguageChangeNotifiesOnceAndCallsBack) {
    initBoth(QStringLiteral("th"));
    LocalizationService& service = test::registeredLocalization();
    QList<QLocale> locales;
    service.setLanguageChangedCallback([&](const QLocale& locale) { locales.append(locale); });
    QSignalSpy changed(&service, &LocalizationService::languageChanged);

    QObject screen;
    QString shown;
    service.retranslateOn(&screen, [&] { shown = trKey(QStringLiteral("login")); });
    EXPECT_EQ(shown, QStringLiteral("เข้าสู่ระบบ"));

    service.changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(shown, QStringLiteral("Login"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("en"));

    service.changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(changed.count(), 1) << "the same language again changes nothing on screen";
    ASSERT_EQ(locales.size(), 2);
    EXPECT_EQ(locales.at(0).language(), QLocale::English);
    service.setLanguageChangedCallback({});
}

} // namespace
} // namespace lumaret
