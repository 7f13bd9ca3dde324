/*
 * Drives the registration screen end to end against a local sample service, using the real auth
 * routes with "/login" beneath "/register" and a label standing in for "/home". Each test fills
 * the page's fields, presses its buttons and then checks several things: the snack texts the app
 * collects, the error labels, the focus, the current route, and the requests the service recorded
 * for the register and login paths. The snack list and the request log are shared across cases, so
 * table-driven tests clear both before each case. Service misbehaviours make registration get
 * refused, delayed or answered with a chosen body, so one page can be reused case after case.
 */
#include "modules/auth/auth_module.h"
#include "modules/auth/presentation/controllers/login_controller.h"
#include "modules/auth/presentation/controllers/register_controller.h"
#include "modules/auth/presentation/pages/login_page.h"
#include "modules/auth/presentation/pages/register_page.h"

#include "core/auth_manager/auth_manager.h"
#include "core/constants/app_config.h"
#include "core/localization/app_translations.h"
#include "core/localization/localization_controller.h"
#include "core/localization/localization_service.h"
#include "core/localization/tr_key.h"
#include "core/storage/app_prefs.h"
#include "core/storage/secure_key_storage.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include "platform/navigation/snackbar_view.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// Requests are counted per path, which tells a registration apart from the sign-in that follows
// it.
const QString kRegisterPath = QStringLiteral("/k47/v1/register");
const QString kLoginPath = QStringLiteral("/k47/v1/login");

// What the user types, field by field.
struct Entry {
    // Cases brace-initialise this positionally, so {"newuser"} sets only the user name and leaves
    // every later field an empty string.
    QString username;
    QString password;
    QString confirmPassword;
    QString name;
    QString email;
    QString phone;
};

// "/login" with the real login screen, "/register" on top of it and a stand-in "/home", over the
// sample service, with the app's preferences and a fake secure store.
class RegisterPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops here if the service did not start, since every later step depends on it.
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        // The real page factories and binders go in, and the module turns them into the "/login"
        // and "/register" route entries.
        AuthScreens screens;
        screens.loginPage = &LoginPage::create;
        screens.bindLogin = &LoginPage::bind;
        screens.registerPage = &RegisterPage::create;
        screens.bindRegister = &RegisterPage::bind;
        std::vector<RouteEntry> routes = AuthModule::routes(std::move(screens));
        // A label that shows its route name is enough to see that a sign-in ended on "/home".
        routes.push_back(
            {QStringLiteral("/home"), [](const RouteSettings& s) { return new QLabel(s.name); }, {}, {}});
        app.navigate(std::move(routes));
        NavigationService& nav = NavigationService::current();
        // The window is shown and made active because the focus checks rely on
        // QApplication::focusWidget, which reports focus only for an active window.
        root.resize(480, 900);
        root.show();
        root.activateWindow();
        QApplication::setActiveWindow(&root);
        // Clearing the stack to "/login" before pushing "/register" is what makes the back button
        // return to the login screen.
        nav.offAllNamed(QStringLiteral("/login"));
        nav.toNamed(QStringLiteral("/register"));
        // qobject_cast gives null if the current page is not a RegisterPage, and the assertion
        // below catches that.
        page = qobject_cast<RegisterPage*>(nav.currentPage());
        ASSERT_NE(page, nullptr);
        // Tests must not interact with the page until it is actually on screen.
        ASSERT_TRUE(test::spinUntil([this] { return page->isVisible(); }));
    }
    // Every field is written, empty ones included, so values left by an earlier case never leak
    // into the next one.
    void fill(const Entry& entry) {
        page->usernameField()->setText(entry.username);
        page->passwordField()->setText(entry.password);
        page->confirmPasswordField()->setText(entry.confirmPassword);
        page->nameField()->setText(entry.name);
        page->emailField()->setText(entry.email);
        page->phoneField()->setText(entry.phone);
    }
    // Presses the button and waits for the registration to end (answered or refused).
    QList<test::SampleRequest> registerAndWait(const Entry& entry) {
        // Clearing first means the returned list and the snack checks cover only this press.
        service.clearRequests();
        snacks.clear();
        fill(entry);
        page->registerButton()->click();
        // Loading must already be set when click() returns, before any answer can arrive.
        EXPECT_TRUE(RegisterController::to().isLoading.value());
        // Loading drops whether the service answers or refuses, so this wait (up to 10000 ms) ends
        // in both cases.
        EXPECT_TRUE(test::spinUntil([] { return !RegisterController::to().isLoading.value(); }, 10000));
        return service.requests(kRegisterPath);
    }
    static QWidget* focused() { return QApplication::focusWidget(); }

    // Members are built in declaration order, so the service exists and knows its base URL before
    // settings reads it on the next line.
    test::SampleService service;
    // Points the app's base URL at the sample service for the whole fixture.
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    test::SignedOutApp app;
    // root and snacks are references into app, so resizing root or clearing snacks acts on the
    // running app itself.
    QWidget& root = app.root;
    QStringList& snacks = app.snacks;
    // Set by SetUp; every test may assume it is non-null and visible.
    RegisterPage* page = nullptr;
};

TEST_F(RegisterPageTest, opensWithUserNameFocusedPasswordsHiddenAndBackReturnsToLogin) {
    // Defaults: focus on the user name, placeholders equal to their translation keys, and every
    // error label hidden.
    EXPECT_EQ(focused(), page->usernameField());
    EXPECT_EQ(page->usernameField()->placeholderText(), trKey(QStringLiteral("Enter_your_username")));
    EXPECT_EQ(page->passwordField()->placeholderText(), trKey(QStringLiteral("Enter your password")));
    EXPECT_EQ(page->confirmPasswordField()->placeholderText(), trKey(QStringLiteral("confirmpassword")));
    EXPECT_EQ(page->registerButton()->text(), trKey(QStringLiteral("register")));
    for (QLabel* error : {page->usernameErrorLabel(), page->emailErrorLabel(), page->phoneErrorLabel(),
                          page->passwordErrorLabel(), page->confirmPasswordErrorLabel()})
        EXPECT_TRUE(error->isHidden());

    // Each eye shows and hides its own field only.
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->confirmPasswordField()->echoMode(), QLineEdit::Password);
    // Triggering the password eye flips obscurePassword and only that field's echo mode; the
    // confirm field keeps its own state.
    page->passwordToggle()->trigger();
    EXPECT_FALSE(page->obscurePassword());
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(page->confirmPasswordField()->echoMode(), QLineEdit::Password);
    page->confirmPasswordToggle()->trigger();
    EXPECT_EQ(page->confirmPasswordField()->echoMode(), QLineEdit::Normal);
    page->passwordToggle()->trigger();
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);

    // Going back pops to "/login" and unregisters the page's controller, so the controller lives
    // only as long as the route.
    page->backButton()->click();
    EXPECT_EQ(NavigationService::current().currentRoute(), "/login");
    EXPECT_FALSE(Registry::instance().isRegistered<RegisterController>());
    EXPECT_TRUE(service.requests(kRegisterPath).isEmpty());
}

TEST_F(RegisterPageTest, theScreenFollowsTheLanguageAndTheLoadingState) {
    // The app starts in its default language, so these are that language's texts before any
    // switch.
    EXPECT_EQ(page->registerButton()->text(), QStringLiteral("ลงทะเบียน"));
    EXPECT_EQ(page->usernameField()->placeholderText(), QStringLiteral("กรอกชื่อผู้ใช้งาน"));

    // The page relabels itself in place once the language change completes; it is not rebuilt.
    test::await(LocalizationController::to().changeLanguage(QStringLiteral("en")));
    EXPECT_EQ(page->registerButton()->text(), QStringLiteral("Register now"));
    EXPECT_EQ(page->usernameField()->placeholderText(), QStringLiteral("Enter your username"));
    EXPECT_EQ(page->passwordField()->placeholderText(), QStringLiteral("Enter your password"));
    EXPECT_EQ(page->confirmPasswordField()->placeholderText(), QStringLiteral("Confirm Password"));
    EXPECT_EQ(page->nameField()->placeholderText(), QStringLiteral("Enter your name"));
    EXPECT_EQ(page->emailField()->placeholderText(), QStringLiteral("Enter your email"));
    EXPECT_EQ(page->phoneField()->placeholderText(), QStringLiteral("Enter your phone number"));

    // Setting the observable directly, with no click, shows the page reacts to the loading state
    // alone: the button is disabled, its text emptied and the indicator shown.
    RegisterController::to().isLoading.set(true);
    EXPECT_FALSE(page->registerButton()->isEnabled());
    EXPECT_TRUE(page->registerButton()->text().isEmpty());
    EXPECT_FALSE(page->progressIndicator()->isHidden());
    // Clearing it restores the translated label and hides the indicator.
    RegisterController::to().isLoading.set(false);
    EXPECT_TRUE(page->registerButton()->isEnabled());
    EXPECT_EQ(page->registerButton()->text(), QStringLiteral("Register now"));
    EXPECT_TRUE(page->progressIndicator()->isHidden());
}

TEST_F(RegisterPageTest, aFailedCheckShowsItsErrorFocusesItsFieldAndSendsNothing) {
    enum class Field { Username, Password, Confirm, Email, Phone };
    struct Case {
        const char* name;
        Entry entry;
        QString snack;
        QList<std::pair<Field, QString>> errors;
        Field focus;
    };
    // The names of the missing fields are appended to this prefix, joined by ", ", as in the first
    // case.
    const QString missing = QStringLiteral("แจ้งเตือน | กรุณากรอกข้อมูลให้ครบ: ");
    const QString shortPassword = QStringLiteral("รหัสผ่านต้องมีความยาวอย่างน้อย 6 ตัวอักษร");
    const QString badPhone = QStringLiteral("เบอร์โทรศัพท์ไม่ถูกต้อง (ต้องมี 10 หลัก เริ่มต้นด้วย 0)");
    // Taken together, the cases fix the order of checks. Required fields come first, with the user
    // name trimmed but the password not, so six blanks against five pass this step and fail on
    // matching. Then the e-mail and phone formats, where " 0812345678 " is accepted after trimming
    // but "812345678", "+66812345678" and "08123456789" are not. Then password length, since
    // "12345" fails even when the repetition differs. The match check comes last.
    const Case cases[] = {
        {"both required fields empty",
         {},
         missing + QStringLiteral("ผู้ใช้งาน, รหัสผ่าน"),
         {{Field::Username, QStringLiteral("กรุณากรอกชื่อผู้ใช้งาน")},
          {Field::Password, QStringLiteral("กรุณากรอกรหัสผ่าน")}},
         Field::Username},
        {"user name of blanks only",
         {QStringLiteral("   "), QStringLiteral("secret1"), QStringLiteral("secret1")},
         missing + QStringLiteral("ผู้ใช้งาน"),
         {{Field::Username, QStringLiteral("กรุณากรอกชื่อผู้ใช้งาน")}},
         Field::Username},
        {"password empty",
         {QStringLiteral("newuser")},
         missing + QStringLiteral("รหัสผ่าน"),
         {{Field::Password, QStringLiteral("กรุณากรอกรหัสผ่าน")}},
         Field::Password},
        {"password of blanks only passes the required check",
         {QStringLiteral("newuser"), QStringLiteral("      "), QStringLiteral("     ")},
         QStringLiteral("แจ้งเตือน | รหัสผ่านไม่ตรงกัน"),
         {{Field::Confirm, QStringLiteral("รหัสผ่านไม่ตรงกัน")}},
         Field::Confirm},
        {"malformed e-mail",
         {QStringLiteral("newuser"),
          QStringLiteral("secret1"),
          QStringLiteral("secret1"),
          {},
          QStringLiteral(" reader@ ")},
         QStringLiteral("แจ้งเตือน | รูปแบบอีเมลไม่ถูกต้อง"),
         {{Field::Email, QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง")}},
         Field::Email},
        {"phone without the leading 0",
         {QStringLiteral("newuser"),
          QStringLiteral("secret1"),
          QStringLiteral("secret1"),
          {},
          {},
          QStringLiteral("812345678")},
         QStringLiteral("แจ้งเตือน | เบอร์โทรศัพท์ไม่ถูกต้อง"),
         {{Field::Phone, badPhone}},
         Field::Phone},
        {"phone in the international form",
         {QStringLiteral("newuser"),
          QStringLiteral("secret1"),
          QStringLiteral("secret1"),
          {},
          {},
          QStringLiteral("+66812345678")},
         QStringLiteral("แจ้งเตือน | เบอร์โทรศัพท์ไม่ถูกต้อง"),
         {{Field::Phone, badPhone}},
         Field::Phone},
        {"phone of a 0 and ten digits",
         {QStringLiteral("newuser"),
          QStringLiteral("secret1"),
          QStringLiteral("secret1"),
          {},
          {},
          QStringLiteral("08123456789")},
         QStringLiteral("แจ้งเตือน | เบอร์โทรศัพท์ไม่ถูกต้อง"),
         {{Field::Phone, badPhone}},
         Field::Phone},
        {"a well-formed phone passes on to the password length",
         {QStringLiteral("newuser"),
          QStringLiteral("12345"),
          QStringLiteral("12345"),
          {},
          QStringLiteral("new@example.com"),
          QStringLiteral(" 0812345678 ")},
         QStringLiteral("แจ้งเตือน | ") + shortPassword,
         {{Field::Password, shortPassword}},
         Field::Password},
        {"five characters fail before the repetition is compared",
         {QStringLiteral("newuser"), QStringLiteral("12345"), QStringLiteral("54321")},
         QStringLiteral("แจ้งเตือน | ") + shortPassword,
         {{Field::Password, shortPassword}},
         Field::Password},
        {"repeated password differs",
         {QStringLiteral("newuser"), QStringLiteral("secret1"), QStringLiteral("secret2")},
         QStringLiteral("แจ้งเตือน | รหัสผ่านไม่ตรงกัน"),
         {{Field::Confirm, QStringLiteral("รหัสผ่านไม่ตรงกัน")}},
         Field::Confirm},
    };
    // Maps each Field to its input; the final nullptr is reached only for a value outside the
    // enum.
    const auto field = [this](Field f) -> QLineEdit* {
        switch (f) {
        case Field::Username:
            return page->usernameField();
        case Field::Password:
            return page->passwordField();
        case Field::Confirm:
            return page->confirmPasswordField();
        case Field::Email:
            return page->emailField();
        case Field::Phone:
            return page->phoneField();
        }
        return nullptr;
    };
    // Same mapping, to each field's error label.
    const auto errorLabel = [this](Field f) -> QLabel* {
        switch (f) {
        case Field::Username:
            return page->usernameErrorLabel();
        case Field::Password:
            return page->passwordErrorLabel();
        case Field::Confirm:
            return page->confirmPasswordErrorLabel();
        case Field::Email:
            return page->emailErrorLabel();
        case Field::Phone:
            return page->phoneErrorLabel();
        }
        return nullptr;
    };
    // A check that wrongly lets the values through ends in a refusal, not a sign-in.
    ASSERT_TRUE(service.setMisbehaviour({kRegisterPath, QStringLiteral("status"), 0, 0, 422}));
    // Each case runs on the same page, because a wrongly passed check would end in the 422 refusal
    // rather than navigating away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        service.clearRequests();
        fill(c.entry);
        // Moving focus away first means the focus check proves the page itself moved focus to the
        // failing field.
        page->nameField()->setFocus(); // away from every checked field
        page->registerButton()->click();
        // The always-false predicate simply runs the event loop for 100 ms, long enough for a
        // wrongly sent request to be recorded.
        test::spinUntil([] { return false; }, 100); // would let a request go out

        EXPECT_EQ(snacks.join('\n').toStdString(), c.snack.toStdString());
        EXPECT_EQ(focused(), field(c.focus));
        // For every field, its label is shown and its style carries the error marker only if the
        // case lists an error for it, so errors left by the previous case must have been cleared.
        for (Field f : {Field::Username, Field::Password, Field::Confirm, Field::Email, Field::Phone}) {
            QString expected;
            // If a case listed a field twice, the last text would win.
            for (const auto& [which, text] : c.errors) {
                if (which == f)
                    expected = text;
            }
            EXPECT_EQ(errorLabel(f)->isHidden(), expected.isEmpty()) << static_cast<int>(f);
            EXPECT_EQ(errorLabel(f)->text(), expected) << static_cast<int>(f);
            EXPECT_EQ(field(f)->styleSheet().contains("#d32f2f"), !expected.isEmpty()) << static_cast<int>(f);
        }
        EXPECT_TRUE(service.requests(kRegisterPath).isEmpty());
        // A refused check must never leave the page in the loading state.
        EXPECT_FALSE(RegisterController::to().isLoading.value());
    }
}

// The notice of a refused form stands clear of the button that was pressed, wherever the page
// shows it, on a tall window, a 1280 x 720 one and a 600 px wide one.
TEST_F(RegisterPageTest, theNoticeOfARefusedFormLeavesTheRegisterButtonInSight) {
    // Each size is tried in turn on the same page; the fields stay empty, so every press fails
    // validation and shows a notice.
    for (const QSize window : {QSize(480, 900), QSize(1280, 720), QSize(600, 720)}) {
        SCOPED_TRACE(std::to_string(window.width()) + "x" + std::to_string(window.height()));
        root.resize(window);
        // Several event rounds let the new size take effect before anything is measured.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        page->registerButton()->click();
        SnackbarView* snack = NavigationService::current().currentSnackbar();
        ASSERT_NE(snack, nullptr);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // The button is mapped into the snack's parent so both rectangles share one coordinate
        // space.
        QWidget* host = snack->parentWidget();
        const QRect button(page->registerButton()->mapTo(host, QPoint(0, 0)), page->registerButton()->size());
        // Overlap is checked only when the button falls inside the host; if the layout has
        // scrolled it out of view, there is nothing to keep clear.
        if (button.intersects(host->rect())) {
            EXPECT_FALSE(snack->geometry().intersects(button));
        }
    }
}

TEST_F(RegisterPageTest, typingInAFieldClearsOnlyThatFieldsError) {
    // An empty form raises both the user-name and password errors.
    page->registerButton()->click();
    ASSERT_FALSE(page->usernameErrorLabel()->isHidden());
    ASSERT_FALSE(page->passwordErrorLabel()->isHidden());

    // keyClicks sends real key events; typing in an unchecked field must leave the user-name error
    // in place.
    QTest::keyClicks(page->nameField(), QStringLiteral("Ann"));
    EXPECT_FALSE(page->usernameErrorLabel()->isHidden());
    // One keystroke in its own field hides that field's error and removes its style marker, while
    // the password error stays.
    QTest::keyClicks(page->usernameField(), QStringLiteral("a"));
    EXPECT_TRUE(page->usernameErrorLabel()->isHidden());
    EXPECT_FALSE(page->usernameField()->styleSheet().contains("#d32f2f"));
    EXPECT_FALSE(page->passwordErrorLabel()->isHidden());
    QTest::keyClicks(page->passwordField(), QStringLiteral("b"));
    EXPECT_TRUE(page->passwordErrorLabel()->isHidden());
}

TEST_F(RegisterPageTest, theRequestCarriesTheValuesInTheServiceOrder) {
    // Refused, so no sign-in follows and every case starts from the same screen.
    ASSERT_TRUE(service.setMisbehaviour({kRegisterPath, QStringLiteral("status"), 0, 0, 422}));
    // The configured suffix is what builds the address when the e-mail is left empty, so it must
    // not be empty here.
    const QString suffix = AppConfig::registrationMailSuffix();
    ASSERT_FALSE(suffix.isEmpty());
    struct Case {
        const char* name;
        Entry entry;
        QString body;
    };
    const Case cases[] = {
        {"two words",
         {QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("secret1"),
          QStringLiteral(" Alice Smith "), QStringLiteral(" alice@example.com "),
          QStringLiteral("0812345678")},
         QStringLiteral(R"({"f02":"alice","f03":"secret1","f04":"alice@example.com","f05":"alice",)"
                        R"("phone":"0812345678","first_name":"Alice","last_name":"Smith"})")},
        {"one word, no e-mail, no phone",
         {QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("secret1"),
          QStringLiteral("Alice")},
         QStringLiteral(R"({"f02":"alice","f03":"secret1","f04":"alice%1","f05":"alice",)"
                        R"("phone":"","first_name":"Alice","last_name":""})")
             .arg(suffix)},
        {"three words",
         {QStringLiteral("mary"), QStringLiteral("pass \"word\""), QStringLiteral("pass \"word\""),
          QStringLiteral("Mary Ann Lee")},
         QStringLiteral(R"({"f02":"mary","f03":"pass \"word\"","f04":"mary%1","f05":"mary",)"
                        R"("phone":"","first_name":"Mary","last_name":"Ann Lee"})")
             .arg(suffix)},
        {"no name: the user name is split, sent as typed, and trimmed into the address",
         {QStringLiteral(" bob jones "),
          QStringLiteral("secret1"),
          QStringLiteral("secret1"),
          QStringLiteral("   "),
          {},
          QStringLiteral(" 0899999999 ")},
         QStringLiteral(R"({"f02":" bob jones ","f03":"secret1","f04":"bob jones%1","f05":" bob jones ",)"
                        R"("phone":" 0899999999 ","first_name":"bob","last_name":"jones"})")
             .arg(suffix)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must produce exactly one registration request.
        const QList<test::SampleRequest> sent = registerAndWait(c.entry);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(QString::fromUtf8(sent[0].body), c.body);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("content-type"), "application/json");
        EXPECT_EQ(sent[0].header("accept"), "application/json");
        // Registration is sent without an authorization header.
        EXPECT_FALSE(sent[0].hasHeader("authorization"));
        // The 422 refusal gives this one snack, and no sign-in is attempted after it.
        EXPECT_EQ(snacks, QStringList{QStringLiteral("Error | sample service misbehaviour")});
        EXPECT_TRUE(service.requests(kLoginPath).isEmpty());
    }
}

TEST_F(RegisterPageTest, aNewAccountIsCreatedThenSignedInAndHomeOpens) {
    const Entry entry{QStringLiteral("newreader"),
                      QStringLiteral("Fresh-Pass-2568"),
                      QStringLiteral("Fresh-Pass-2568"),
                      QStringLiteral("New Reader"),
                      QStringLiteral("newreader@example.com"),
                      QStringLiteral("0812345678")};
    fill(entry);
    // The button is pressed with every field valid, so this request really creates the account.
    page->registerButton()->click();
    // While the request runs the button cannot start a second one.
    EXPECT_FALSE(page->registerButton()->isEnabled());
    EXPECT_FALSE(page->progressIndicator()->isHidden());

    // Reaching "/home" means both the registration and the sign-in that follows it have finished.
    ASSERT_TRUE(
        test::spinUntil([] { return NavigationService::current().currentRoute() == "/home"; }, 10000));
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.first(), QStringLiteral("Success | ลงทะเบียนเรียบร้อย"));
    // A single snack shows the sign-in step adds no notice of its own.
    EXPECT_EQ(snacks.size(), 1) << snacks.join('\n').toStdString();
    const QList<test::SampleRequest> logins = service.requests(kLoginPath);
    ASSERT_EQ(logins.size(), 1);
    // The login body is form-encoded with the user name first, followed by "&".
    EXPECT_TRUE(logins[0].body.contains("username=newreader&"));
    // A signed-in session leaves a non-empty token in the preferences.
    ASSERT_TRUE(registered<AppPrefs>().token().has_value());
    EXPECT_FALSE(registered<AppPrefs>().token()->isEmpty());
    // The stored profile is the new account's.
    ASSERT_TRUE(registered<AppPrefs>().userJson().has_value());
    // The stored user is read back from its JSON text to compare its f04.
    const QJsonObject user = QJsonDocument::fromJson(registered<AppPrefs>().userJson()->toUtf8()).object();
    EXPECT_EQ(user.value("f04").toString(), "newreader@example.com");
}

TEST_F(RegisterPageTest, leavingWhileTheRequestRunsSignsNobodyIn) {
    // The delayed answer lets the test leave the page while the request is still running.
    ASSERT_TRUE(service.setMisbehaviour({kRegisterPath, QStringLiteral("delay"), 300, 1}));
    fill({QStringLiteral("leaver"), QStringLiteral("secret1"), QStringLiteral("secret1")});
    page->registerButton()->click();
    // Back is pressed right after the click, before any answer can arrive.
    page->backButton()->click();
    ASSERT_EQ(NavigationService::current().currentRoute(), "/login");
    EXPECT_FALSE(Registry::instance().isRegistered<RegisterController>());

    // The answer arrives after the screen and its controller are gone.
    ASSERT_TRUE(test::spinUntil([this] { return service.requests(kRegisterPath).size() == 1; }, 5000));
    // A further 600 ms of event processing gives the late answer time to be handled, if anything
    // still listens for it.
    test::spinUntil([] { return false; }, 600);
    EXPECT_EQ(NavigationService::current().currentRoute(), "/login");
    // No sign-in, no snack and no route change may follow once the controller is gone.
    EXPECT_TRUE(service.requests(kLoginPath).isEmpty());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join('\n').toStdString();
}

TEST_F(RegisterPageTest, anEmptyAnswerStillCountsAsCreatedAndSignsIn) {
    ASSERT_TRUE(service.setMisbehaviour({kRegisterPath,
                                         QStringLiteral("body"),
                                         0,
                                         1,
                                         200,
                                         {},
                                         {},
                                         QByteArray("{}"),
                                         QStringLiteral("application/json")}));
    // The faked answer creates nothing, so the demo account stands in for the new one.
    const test::SampleService::Account account = test::SampleService::demoAccount();
    // The demo account already exists, so the sign-in that follows the empty answer can succeed.
    fill({account.username, account.password, account.password});
    page->registerButton()->click();

    ASSERT_TRUE(
        test::spinUntil([] { return NavigationService::current().currentRoute() == "/home"; }, 10000));
    // With no message in the answer, the snack text differs from the one seen in the full-answer
    // test above.
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Success | Account created successfully")});
    const QList<test::SampleRequest> logins = service.requests(kLoginPath);
    ASSERT_EQ(logins.size(), 1);
    // The user name appears percent-encoded in the form body, as form encoding requires.
    EXPECT_TRUE(logins[0].body.contains("username=" + QUrl::toPercentEncoding(account.username) + "&"));
}

TEST_F(RegisterPageTest, aRefusedRegistrationShowsTheServiceReasonAndStaysOnThePage) {
    struct Case {
        const char* name;
        QString mode;
        int status;
        QByteArray body;
        QString snack; // empty: the client's own description
    };
    // "detail" wins over "message". A list detail is shown as compact JSON, a text detail as it
    // is, and "message" is used only when there is no detail. For the HTML 502 page the client's
    // own description is shown, which must mention the status.
    const Case cases[] = {
        {"detail as a list", QStringLiteral("body"), 422,
         R"({"detail":[{"loc":["body","f04"],"msg":"not an e-mail","type":"value_error"}],"message":"unused"})",
         QStringLiteral(R"(Error | [{"loc":["body","f04"],"msg":"not an e-mail","type":"value_error"}])")},
        {"detail as text", QStringLiteral("body"), 400, R"({"detail":"ชื่อผู้ใช้งานนี้ถูกใช้แล้ว","message":"unused"})",
         QStringLiteral("Error | ชื่อผู้ใช้งานนี้ถูกใช้แล้ว")},
        {"message only", QStringLiteral("body"), 400, R"({"message":"closed for today"})",
         QStringLiteral("Error | closed for today")},
        {"an HTML page", QStringLiteral("html"), 502, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps an earlier case's misbehaviour from applying alongside the new one.
        ASSERT_TRUE(service.clearMisbehaviour());
        ASSERT_TRUE(service.setMisbehaviour(
            {kRegisterPath, c.mode, 0, 1, c.status, {}, {}, c.body, QStringLiteral("application/json")}));
        const QList<test::SampleRequest> sent = registerAndWait(
            {QStringLiteral("newreader"), QStringLiteral("secret1"), QStringLiteral("secret1")});
        ASSERT_EQ(sent.size(), 1);
        ASSERT_EQ(snacks.size(), 1);
        if (c.snack.isEmpty()) {
            EXPECT_TRUE(snacks[0].startsWith("Error | ")) << snacks[0].toStdString();
            EXPECT_TRUE(snacks[0].contains("502")) << snacks[0].toStdString();
        } else {
            EXPECT_EQ(snacks[0], c.snack);
        }
        // A refusal keeps the page open with the button usable and the indicator hidden, and no
        // sign-in is tried.
        EXPECT_EQ(NavigationService::current().currentRoute(), "/register");
        EXPECT_TRUE(page->registerButton()->isEnabled());
        EXPECT_TRUE(page->progressIndicator()->isHidden());
        EXPECT_TRUE(service.requests(kLoginPath).isEmpty());
    }

    // The caller learns of the failure too.
    ASSERT_TRUE(service.clearMisbehaviour());
    // A 500 answer, this time for a direct call to the controller rather than a button press.
    ASSERT_TRUE(service.setMisbehaviour({kRegisterPath, QStringLiteral("status"), 0, 1, 500}));
    // The failure surfaces as ApiError through the awaited result, and loading is still cleared
    // afterwards.
    EXPECT_THROW(test::await(RegisterController::to().registerUser(
                     QStringLiteral("A B"), QStringLiteral("ab"), QStringLiteral("secret1"),
                     QStringLiteral("a@b.co"), {})),
                 ApiError);
    EXPECT_FALSE(RegisterController::to().isLoading.value());
}

} // namespace
} // namespace lumaret
