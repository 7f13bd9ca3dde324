// The vocabulary tables and the key lookup: every key of the translators' lists is present in
// both languages, texts are exact, and "%a" arguments are inserted once each.
#include "core/localization/app_translations.h"
#include "core/localization/tr_key.h"
#include "tests/app/support/registered_localization.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <iterator>

namespace lumaret {
namespace {

// The translators' key lists, in their order.
const char* const kThaiKeys[] = {
    "book_categories",
    "books",
    "new_arrivals",
    "new_books_monthly",
    "new_books_monthly_prefix",
    "recommended_books",
    "popular_books",
    "home_digital_books",
    "home_best_sellers",
    "home_new_arrivals",
    "see_all",
    "no_book_data",
    "search_hint",
    "book_shelf",
    "digitalbook_shelf",
    "book_digital",
    "claim_book",
    "claim_book_digital",
    "claim_book_shelf",
    "free_book",
    "login",
    "logout",
    "profile_title",
    "personal_details",
    "login_options",
    "language",
    "thai",
    "english",
    "logout_confirm_title",
    "logout_confirm_content",
    "yes",
    "Confirm",
    "no",
    "welcome",
    "username",
    "password",
    "confirmpassword",
    "forgot_password",
    "login_success",
    "login_failed",
    "label_register",
    "register",
    "new_user",
    "or_continue_with",
    "new_user_question",
    "reset_password",
    "reset_description",
    "email_address",
    "confirm",
    "reset_password_header",
    "new_password_header",
    "new_password_sub",
    "email_address_label",
    "password_label",
    "confirm_button",
    "bookstore",
    "bookstore_example",
    "add_bookshelf",
    "about_the_author",
    "overview_book",
    "Sign_up",
    "Already_have_an_account",
    "name_lastname",
    "Create_an_account_to_get_started",
    "Enter_your_name",
    "Enter_your_email",
    "Enter your password",
    "terms_agree",
    "terms_and_conditions",
    "and_the",
    "privacy_policy",
    "book_store",
    "free_books",
    "home",
    "Enter_your_phone_number",
    "phone_number",
    "optional",
    "Enter_your_username",
    "profile_vorentix",
    "Bookmarks",
    "Bookmarks_all",
    "no_bookmarks",
    "Notes",
    "Notes_all",
    "no_Notes",
    "my_Courses",
    "Courses_all",
    "interested_books",
    "Sound",
    "Highlights",
    "my_books_list",
    "no_cached_books",
    "no_books_found",
    "device_info",
    "reading_stats",
    "this_week",
    "books_read",
    "reading_hours",
    "pending_books",
    "filter",
    "last_update",
    "ready",
    "offline",
    "preparing_content",
    "opening_book",
    "processing_for",
    "landscape",
    "portrait",
    "add_to_cart",
    "Interested",
    "inquire_info",
    "start_reading_free",
    "read_free_10_pages",
    "want_it",
    "no_interested_books",
    "clear_all",
    "clear_all_confirm",
    "refresh",
    "wishlist_title",
    "wishlist_subtitle",
    "inquiry_title",
    "inquiry_subtitle",
    "inquiry_all",
    "recommended_books_title",
    "example",
    "select_all",
    "delete_selected",
    "inquire_selected",
    "additional_question",
    "send_to_staff_line",
    "cancel",
    "multi_select_hint",
    "inquiry_note",
    "sample_book",
    "no_books_on_shelf",
    "add_books_subtitle",
    "add_book",
    "ebook_tab",
    "digital_book_tab",
    "delete_account_warning",
    "customer_name",
    "delete_account_confirm_title",
    "delete_account_confirm_content",
    "delete_account",
    "my_device",
    "active_status",
    "device",
    "os",
    "model",
    "ram",
    "storage",
    "app_info",
    "app_version",
    "last_update_value",
    "pages_count",
    "files_count",
    "download_started",
    "saving_book_to_device",
    "save_to_device",
    "clear_cache_confirm_title",
    "clear_cache_confirm_message",
    "clear_cache",
    "pagination_format",
};
const char* const kEnglishKeys[] = {
    "book_categories",
    "books",
    "new_arrivals",
    "new_books_monthly",
    "new_books_monthly_prefix",
    "recommended_books",
    "popular_books",
    "home_digital_books",
    "home_best_sellers",
    "home_new_arrivals",
    "see_all",
    "no_book_data",
    "search_hint",
    "book_shelf",
    "book_digital",
    "claim_book",
    "claim_book_digital",
    "claim_book_shelf",
    "free_book",
    "login",
    "logout",
    "profile_title",
    "personal_details",
    "login_options",
    "language",
    "thai",
    "english",
    "logout_confirm_title",
    "logout_confirm_content",
    "yes",
    "Confirm",
    "no",
    "welcome",
    "username",
    "password",
    "confirmpassword",
    "forgot_password",
    "login_success",
    "login_failed",
    "label_register",
    "register",
    "new_user",
    "or_continue_with",
    "new_user_question",
    "reset_password",
    "reset_description",
    "email_address",
    "confirm",
    "reset_password_header",
    "new_password_header",
    "new_password_sub",
    "email_address_label",
    "password_label",
    "confirm_button",
    "bookstore",
    "bookstore_example",
    "add_bookshelf",
    "about_the_author",
    "overview_book",
    "Sign_up",
    "Already_have_an_account",
    "name_lastname",
    "Create_an_account_to_get_started",
    "Enter_your_name",
    "Enter_your_email",
    "Enter your password",
    "terms_agree",
    "terms_and_conditions",
    "and_the",
    "privacy_policy",
    "book_store",
    "free_books",
    "home",
    "Enter_your_phone_number",
    "phone_number",
    "optional",
    "Enter_your_username",
    "profile_vorentix",
    "Bookmarks",
    "Bookmarks_all",
    "no_bookmarks",
    "Notes",
    "Notes_all",
    "no_Notes",
    "my_Courses",
    "Courses_all",
    "interested_books",
    "Sound",
    "Highlights",
    "my_books_list",
    "no_cached_books",
    "no_books_found",
    "device_info",
    "reading_stats",
    "this_week",
    "books_read",
    "reading_hours",
    "pending_books",
    "filter",
    "last_update",
    "ready",
    "offline",
    "preparing_content",
    "opening_book",
    "processing_for",
    "landscape",
    "portrait",
    "add_to_cart",
    "Interested",
    "inquire_info",
    "start_reading_free",
    "read_free_10_pages",
    "want_it",
    "no_interested_books",
    "clear_all",
    "clear_all_confirm",
    "refresh",
    "wishlist_title",
    "wishlist_subtitle",
    "inquiry_title",
    "inquiry_subtitle",
    "inquiry_all",
    "recommended_books_title",
    "example",
    "select_all",
    "delete_selected",
    "inquire_selected",
    "additional_question",
    "send_to_staff_line",
    "cancel",
    "multi_select_hint",
    "inquiry_note",
    "sample_book",
    "no_books_on_shelf",
    "add_books_subtitle",
    "add_book",
    "ebook_tab",
    "digital_book_tab",
    "delete_account_warning",
    "customer_name",
    "delete_account_confirm_title",
    "delete_account_confirm_content",
    "delete_account",
    "my_device",
    "active_status",
    "device",
    "os",
    "model",
    "ram",
    "storage",
    "app_info",
    "app_version",
    "last_update_value",
    "pages_count",
    "files_count",
    "download_started",
    "saving_book_to_device",
    "save_to_device",
    "clear_cache_confirm_title",
    "clear_cache_confirm_message",
    "clear_cache",
    "pagination_format",
};

QStringList keysOf(const TranslationTable& table) {
    QStringList keys;
    for (const auto& entry : table)
        keys.append(entry.first);
    return keys;
}

QStringList listOf(const char* const* begin, const char* const* end) {
    QStringList keys;
    for (auto it = begin; it != end; ++it)
        keys.append(QString::fromUtf8(*it));
    return keys;
}

void initBoth(const QString& language) {
    test::registeredLocalization().init(
        {{QStringLiteral("th"), AppTranslations::thai()}, {QStringLiteral("en"), AppTranslations::english()}},
        language);
}

TEST(AppTranslations, EveryKeyOfTheListsInItsOrder) {
    const QStringList thai = listOf(std::begin(kThaiKeys), std::end(kThaiKeys));
    const QStringList english = listOf(std::begin(kEnglishKeys), std::end(kEnglishKeys));
    ASSERT_EQ(thai.size(), 163);
    ASSERT_EQ(english.size(), 162);
    EXPECT_EQ(keysOf(AppTranslations::thai()), thai);
    EXPECT_EQ(keysOf(AppTranslations::english()), english);

    QStringList thaiWithoutShelf = thai;
    thaiWithoutShelf.removeAll(QStringLiteral("digitalbook_shelf"));
    EXPECT_EQ(thaiWithoutShelf, english) << "English keeps the Thai order, lacking only digitalbook_shelf";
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
