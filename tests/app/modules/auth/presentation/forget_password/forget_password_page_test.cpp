/*
 * Drives the forgot-password page over the sample service through the app's auth routes. It covers
 * the email step, the new-password step, the locking of the form while a request runs, and the
 * snackbar each answer brings. SetUp builds a stack of a "/login" page with "/forgot-password" on
 * top and keeps the page and its controller. A connection to snackbarShown copies each snackbar
 * into snacks. A FakeClock replaces the clock for the fixture's lifetime, so the delayed return to
 * "/login" is driven by clock.advance.
 */
#include "modules/auth/auth_module.h"
#include "modules/auth/presentation/controllers/forget_password_controller.h"
#include "modules/auth/presentation/pages/forget_password_page.h"

#include "core/constants/app_config.h"
#include "core/localization/app_translations.h"
#include "core/localization/localization_controller.h"
#include "core/localization/localization_service.h"
#include "core/localization/tr_key.h"
#include "core/storage/app_prefs.h"
#include "platform/async/fake_clock.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/snackbar_view.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace lumaret {
namespace {

using namespace std::chrono_literals;

// The email step calls kResetPath. The new-password step calls kChangePath with a PUT, as the
// change tests check.
const QString kResetPath = QStringLiteral("/k47/v1/reset_password");
const QString kChangePath = QStringLiteral("/k47/v1/forgot_password");

// Holds a copy of what a snackbar showed, taken when it appeared, so the checks still work after
// it is gone. text() joins title and message the way the expected strings are written.
struct Snack {
    QString title;
    QString message;
    SnackPosition position;
    QColor background;

    QString text() const { return title + " | " + message; }
};

// The expected background of warning snacks: red FF5252 at alpha 0.1, compared by QColor equality.
QColor paleRed() {
    QColor color(0xFF, 0x52, 0x52);
    color.setAlphaF(0.1f);
    return color;
}

// "/login" (a placeholder) under "/forgot-password" over the sample service, with the app's
// preferences, a fake secure store and a fake clock for the 2-second return.
class ForgetPasswordPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        // The override is installed before any page exists and is removed in TearDown, before the
        // members it refers to are destroyed.
        _clockOverride.emplace(clock);
        AuthScreens screens;
        screens.forgotPasswordPage = &ForgetPasswordPage::create;
        screens.bindForgotPassword = &ForgetPasswordPage::bind;
        app.navigate(AuthModule::routes(std::move(screens)));
        NavigationService& nav = NavigationService::current();
        root.resize(480, 800);
        // The snackbar is read at signal time. Each one shown adds exactly one entry, so the tests
        // can count them.
        QObject::connect(&nav, &NavigationService::snackbarShown, &root, [this, &nav] {
            const SnackbarOptions& shown = nav.currentSnackbar()->options();
            snacks.push_back({shown.title, shown.message, shown.position, shown.background});
        });
        // loginPage is a QPointer, so it goes null if that page is destroyed. This lets tests tell
        // the same login page apart from a rebuilt one.
        nav.offAllNamed(QStringLiteral("/login"));
        loginPage = nav.currentPage();
        nav.toNamed(QStringLiteral("/forgot-password"));
        page = qobject_cast<ForgetPasswordPage*>(nav.currentPage());
        ASSERT_NE(page, nullptr);
        // The controller belongs to the page's route. Tests that rebuild the stack must refresh
        // both page and controller.
        controller = page->controller();
    }
    void TearDown() override { _clockOverride.reset(); }

    QStringList snackTexts() const {
        QStringList texts;
        for (const Snack& snack : snacks)
            texts << snack.text();
        return texts;
    }
    // Types the address, presses confirm and waits until the request is over.
    void requestReset(const QString& email) {
        // With the new-password step off, the confirm click sends the reset request. The wait then
        // allows up to 10 seconds for isLoading to fall.
        page->emailField()->setText(email);
        page->confirmButton()->click();
        ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }, 10000));
    }
    void changePassword(const QString& first, const QString& second) {
        // The step is switched on first, so the same confirm button sends a password change
        // instead.
        controller->isNewPasswordStep.set(true);
        page->newPasswordField()->setText(first);
        page->confirmPasswordField()->setText(second);
        page->confirmButton()->click();
        ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }, 10000));
    }
    QString signInToken() {
        // Gets a token for the demo account straight from the service, without going through the
        // page.
        const QString token = service.accessToken(test::SampleService::demoAccount());
        EXPECT_FALSE(token.isEmpty());
        return token;
    }
    // Route names from bottom to top, e.g. {"/login", "/forgot-password"}.
    QStringList stack() const { return NavigationService::current().stack(); }

    test::SampleService service;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    FakeClock clock;
    // Kept in an optional so SetUp can install the override after the clock exists and TearDown
    // can drop it early.
    std::optional<ScopedOverride<Clock>> _clockOverride;
    test::SignedOutApp app;
    QWidget& root = app.root;
    QPointer<QWidget> loginPage;
    ForgetPasswordPage* page = nullptr;
    ForgetPasswordController* controller = nullptr;
    std::vector<Snack> snacks;
};

// Checks the email step's fixed sizes: an 80x80 logo, a 55-pixel button and a 20x20 progress
// indicator that stays hidden until a request runs.
TEST_F(ForgetPasswordPageTest, showsTheEmailStepUntilTheControllerAsksForTheNewPassword) {
    EXPECT_EQ(page->titleLabel()->text(), trKey(QStringLiteral("reset_password_header")));
    EXPECT_EQ(page->logo()->size(), QSize(80, 80));
    EXPECT_FALSE(page->logo()->pixmap().isNull());
    EXPECT_EQ(page->emailField()->placeholderText(), AppConfig::resetEmailHint());
    EXPECT_EQ(page->confirmButton()->height(), 55);
    EXPECT_EQ(page->confirmButton()->text(), trKey(QStringLiteral("confirm_button")));
    EXPECT_EQ(page->progressIndicator()->size(), QSize(20, 20));
    EXPECT_TRUE(page->progressIndicator()->isHidden());
    EXPECT_TRUE(page->newPasswordSection()->isHidden());

    // Setting only the controller's flag is enough: the page follows its value.
    controller->isNewPasswordStep.set(true);
    EXPECT_FALSE(page->newPasswordSection()->isHidden());
    EXPECT_EQ(page->newPasswordField()->placeholderText(), "Create a password");
    EXPECT_EQ(page->confirmPasswordField()->placeholderText(), "Confirm password");

    // Either eye shows or hides both fields.
    for (QAction* eye : {page->newPasswordEye(), page->confirmPasswordEye(), page->newPasswordEye()}) {
        const bool wasHidden = page->obscurePassword();
        for (QLineEdit* field : {page->newPasswordField(), page->confirmPasswordField()})
            EXPECT_EQ(field->echoMode(), wasHidden ? QLineEdit::Password : QLineEdit::Normal);
        eye->trigger();
        EXPECT_NE(page->obscurePassword(), wasHidden);
        for (QLineEdit* field : {page->newPasswordField(), page->confirmPasswordField()})
            EXPECT_EQ(field->echoMode(), wasHidden ? QLineEdit::Normal : QLineEdit::Password);
    }

    // Turning the flag off hides the section again.
    controller->isNewPasswordStep.set(false);
    EXPECT_TRUE(page->newPasswordSection()->isHidden());
}

TEST_F(ForgetPasswordPageTest, theTextsFollowTheLanguage) {
    const auto text = [this](const char* name) {
        return page->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    // These are the texts in the language the app starts with, before any change.
    EXPECT_EQ(page->titleLabel()->text(), "เปลี่ยนรหัสผ่าน");
    EXPECT_EQ(text("sectionTitle"), "ลืมรหัสผ่าน?");
    EXPECT_EQ(text("emailLabel"), "อีเมล");
    EXPECT_EQ(page->confirmButton()->text(), "ยืนยัน");

    // The labels update on the same page after the awaited change, without the page being rebuilt.
    test::await(LocalizationController::to().changeLanguage(QStringLiteral("en")));
    EXPECT_EQ(text("sectionTitle"), "Forgot Password?");
    EXPECT_EQ(text("emailLabel"), "Email Address");
    EXPECT_EQ(text("description"), trKey(QStringLiteral("reset_description")));
    EXPECT_TRUE(text("description").startsWith("Enter your registered email."));
    EXPECT_EQ(page->confirmButton()->text(), "Confirm");
}

TEST_F(ForgetPasswordPageTest, theBackButtonReturnsToLogin) {
    // Back pops to the very login page beneath it, and the page's controller leaves the registry.
    page->backButton()->click();
    EXPECT_EQ(stack(), QStringList{"/login"});
    EXPECT_EQ(NavigationService::current().currentPage(), loginPage.data());
    EXPECT_FALSE(Registry::instance().isRegistered<ForgetPasswordController>());
}

TEST_F(ForgetPasswordPageTest, whileARequestRunsTheFormIsLocked) {
    // A 300 ms delay on the reset path keeps the request open long enough to see the locked form.
    ASSERT_TRUE(service.setMisbehaviour({kResetPath, QStringLiteral("delay"), 300}));
    page->emailField()->setText(QStringLiteral("reader@lumaret.test"));
    page->confirmButton()->click();
    // isLoading is already true right after the click, before any event loop turn.
    ASSERT_TRUE(controller->isLoading.value());
    EXPECT_FALSE(page->emailField()->isEnabled());
    EXPECT_FALSE(page->confirmButton()->isEnabled());
    EXPECT_FALSE(page->progressIndicator()->isHidden());
    // A second press cannot start a second request.
    page->confirmButton()->click();

    ASSERT_TRUE(test::spinUntil([this] { return !controller->isLoading.value(); }, 10000));
    EXPECT_TRUE(page->emailField()->isEnabled());
    EXPECT_TRUE(page->confirmButton()->isEnabled());
    EXPECT_TRUE(page->progressIndicator()->isHidden());
    // Two clicks produced one logged request. The second click hit a disabled button, and
    // QAbstractButton::click does nothing on a disabled button.
    EXPECT_EQ(service.requests(kResetPath).size(), 1);
}

TEST_F(ForgetPasswordPageTest, theTrimmedAddressReachesTheServiceAsTyped) {
    // Surrounding whitespace is trimmed before sending. "+", "&" and "=" must reach the service
    // intact inside the one email query item.
    const QString addresses[] = {
        QStringLiteral("  unknown@lumaret.test \t"),
        QStringLiteral("a+b@lumaret.test"),
        QStringLiteral("tom&jerry=x@lumaret.test"),
    };
    // The reset client carries no bearer header, even with a session stored.
    test::await(registered<AppPrefs>().setToken(QStringLiteral("stored-token")));
    // The log and snacks are cleared each round, so the counts start at zero.
    for (const QString& typed : addresses) {
        SCOPED_TRACE(typed.toStdString());
        service.clearRequests();
        snacks.clear();
        requestReset(typed);
        const QList<test::SampleRequest> sent = service.requests(kResetPath);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_EQ(sent[0].query.value(QStringLiteral("email")).toString(), typed.trimmed());
        // Exactly one query item: "&" and "=" in the address did not split it.
        EXPECT_EQ(sent[0].query.size(), 1);
        EXPECT_EQ(sent[0].header("accept"), "application/json");
        EXPECT_FALSE(sent[0].hasHeader("authorization"));
        // The service does not know these addresses: it says so and the user stays.
        ASSERT_EQ(snacks.size(), 1u);
        // The service's unknown-address answer gives this warning title and message, shown at the
        // bottom on pale red, and the page stays.
        EXPECT_EQ(snacks[0].text(), "แจ้งเตือน | ไม่พบข้อมูลผู้ใช้งาน");
        EXPECT_EQ(snacks[0].position, SnackPosition::Bottom);
        EXPECT_EQ(snacks[0].background, paleRed());
    }
}

// Malformed addresses are rejected on the page: one error snack and no loading.
TEST_F(ForgetPasswordPageTest, aMalformedAddressSendsNothing) {
    for (const QString& typed :
         {QStringLiteral("reader@lumaret"), QStringLiteral("   "), QStringLiteral("reader lumaret.test")}) {
        SCOPED_TRACE(typed.toStdString());
        snacks.clear();
        page->emailField()->setText(typed);
        page->confirmButton()->click();
        ASSERT_EQ(snacks.size(), 1u);
        EXPECT_EQ(snacks[0].text(), "Error | รูปแบบอีเมลไม่ถูกต้อง กรุณาตรวจสอบอีกครั้ง");
        EXPECT_EQ(snacks[0].position, SnackPosition::Bottom);
        EXPECT_FALSE(controller->isLoading.value());
    }
    // Spins 100 ms so that a late request would still reach the log before the check that it is
    // empty.
    test::spinUntil([] { return false; }, 100);
    EXPECT_TRUE(service.requests(kResetPath).isEmpty());
}

// For each answer of the reset call, checks the snack shown, whether the new-password step is
// cleared, and whether the page returns to login. Traced: "detail and message" shows the detail
// and clears the step without a return. "neither member" and a non-JSON 200 show nothing and keep
// the step. A 500 page or a truncated body shows the connection error.
TEST_F(ForgetPasswordPageTest, eachAnswerGetsItsMessage) {
    struct Case {
        const char* name;
        QString email;
        test::SampleMisbehaviour rule; // empty path: the service answers itself
        std::optional<QString> snack;
        bool clearsStep;
        bool returnsToLogin;
    };
    const QString known = QStringLiteral("reader@lumaret.test");
    // Builds a rule that makes kResetPath answer with the given status, body text and content
    // type.
    const auto body = [](int status, const QByteArray& text, const QString& type = "application/json") {
        return test::SampleMisbehaviour{kResetPath, "body", 0, 1, status, {}, {}, text, type};
    };
    const Case cases[] = {
        {"mail sent", known, {}, "Success | ระบบได้ส่งลิงก์สำหรับตั้งรหัสผ่านใหม่ไปยังอีเมลของคุณแล้ว", true, true},
        {"detail and message", known, body(200, R"({"message":"sent","detail":"ยังส่งไม่ได้"})"),
         "แจ้งเตือน | ยังส่งไม่ได้", true, false},
        {"null detail", known, body(200, R"({"detail":null})"), "แจ้งเตือน | ไม่พบข้อมูลผู้ใช้งาน", true, false},
        {"neither member", known, body(200, R"({"status":"queued"})"), std::nullopt, false, false},
        {"not JSON with 200", known, body(200, "<html>ok</html>", "text/html"), std::nullopt, false, false},
        {"404 with detail", known, body(404, R"({"detail":"ไม่มีบัญชีนี้"})"), "Error | ไม่มีบัญชีนี้", false, false},
        {"500 HTML page",
         known,
         {kResetPath, "html", 0, 1, 500},
         "Error | เกิดข้อผิดพลาดในการเชื่อมต่อ",
         false,
         false},
        {"truncated body", known, {kResetPath, "truncate"}, "Error | เกิดข้อผิดพลาดในการเชื่อมต่อ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationService& nav = NavigationService::current();
        // A case that returned to login has left "/forgot-password", so the stack is rebuilt and
        // page and controller are refreshed.
        if (nav.currentRoute() != "/forgot-password") {
            nav.offAllNamed(QStringLiteral("/login"));
            nav.toNamed(QStringLiteral("/forgot-password"));
            page = qobject_cast<ForgetPasswordPage*>(nav.currentPage());
            ASSERT_NE(page, nullptr);
            controller = page->controller();
        }
        // Drops the previous case's rule. With an empty path, the service answers by itself.
        service.clearMisbehaviour();
        if (!c.rule.path.isEmpty()) {
            ASSERT_TRUE(service.setMisbehaviour(c.rule));
        }
        snacks.clear();
        // The step is switched on before each call, so the check below shows whether this answer
        // cleared it.
        controller->isNewPasswordStep.set(true);
        // Straight to the controller: with the new-password step shown the button changes the
        // password instead.
        test::await(controller->resetPassword(c.email));
        EXPECT_FALSE(controller->isLoading.value());
        if (c.snack) {
            ASSERT_EQ(snacks.size(), 1u);
            EXPECT_EQ(snacks[0].text(), *c.snack);
            EXPECT_EQ(snacks[0].position, SnackPosition::Bottom);
            // Only warning-titled snacks are checked for the pale red background.
            if (snacks[0].title == "แจ้งเตือน") {
                EXPECT_EQ(snacks[0].background, paleRed());
            }
        } else {
            EXPECT_TRUE(snacks.empty()) << snackTexts().join('\n').toStdString();
        }
        // Only an answer of the service leaves the e-mail step in place.
        EXPECT_EQ(controller->isNewPasswordStep.value(), !c.clearsStep);

        // The return fires at exactly 2000 ms: at 1999 ms the stack is unchanged, and one more
        // millisecond triggers it.
        clock.advance(1999ms);
        EXPECT_EQ(stack(), (QStringList{"/login", "/forgot-password"}));
        clock.advance(1ms);
        if (c.returnsToLogin) {
            EXPECT_EQ(stack(), QStringList{"/login"});
            // This return builds a fresh login page, unlike the back button and the user-left
            // case, which keep the old one.
            EXPECT_NE(nav.currentPage(), loginPage.data()); // built anew
            // Remembered so the next returning case can check that it, too, gets a new page.
            loginPage = nav.currentPage();
        } else {
            EXPECT_EQ(stack(), (QStringList{"/login", "/forgot-password"}));
        }
    }
}

TEST_F(ForgetPasswordPageTest, noConnectionShowsTheConnectionMessage) {
    test::TestSettings deadServer{QJsonObject{{"baseUrlLumaret", "http://127.0.0.1:1"}}};
    requestReset(QStringLiteral("reader@lumaret.test"));
    EXPECT_EQ(snackTexts(), QStringList{"Error | เกิดข้อผิดพลาดในการเชื่อมต่อ"});
    EXPECT_EQ(snacks[0].position, SnackPosition::Bottom);
    // A failed connection leaves the user on the forgot-password page.
    EXPECT_EQ(stack(), (QStringList{"/login", "/forgot-password"}));
}

// A success arms the return to login. Leaving the page, or a token being stored, before the 2
// seconds are up must cancel it.
TEST_F(ForgetPasswordPageTest, noReturnToLoginOnceTheUserLeftOrSignedIn) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        QStringList expectedStack;
    };
    const Case cases[] = {
        {"went back", [this] { page->backButton()->click(); }, {"/login"}},
        {"signed in",
         [] { test::await(registered<AppPrefs>().setToken("fresh")); },
         {"/login", "/forgot-password"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationService& nav = NavigationService::current();
        nav.offAllNamed(QStringLiteral("/login"));
        loginPage = nav.currentPage();
        nav.toNamed(QStringLiteral("/forgot-password"));
        page = qobject_cast<ForgetPasswordPage*>(nav.currentPage());
        ASSERT_NE(page, nullptr);
        controller = page->controller();
        snacks.clear();

        requestReset(QStringLiteral("reader@lumaret.test"));
        ASSERT_EQ(snacks.size(), 1u);
        EXPECT_EQ(snacks[0].title, "Success");
        // Runs after the success snack and before the clock moves on.
        c.meanwhile();
        // Advancing 5 s goes well past the 2-second mark, so a return still armed would have
        // fired.
        clock.advance(5s);
        EXPECT_EQ(stack(), c.expectedStack);
        if (c.expectedStack == QStringList{"/login"}) {
            EXPECT_EQ(nav.currentPage(), loginPage.data()); // the same login page, not a new one
        }
    }
}

// Going back during a 200 ms delayed request unregisters the controller at once. The waits let the
// request reach the log and its answer arrive. Nothing is shown afterwards, and no return happens
// when the clock moves on.
TEST_F(ForgetPasswordPageTest, leavingDuringTheRequestIsSafe) {
    ASSERT_TRUE(service.setMisbehaviour({kResetPath, QStringLiteral("delay"), 200}));
    page->emailField()->setText(QStringLiteral("reader@lumaret.test"));
    page->confirmButton()->click();
    page->backButton()->click();
    EXPECT_FALSE(Registry::instance().isRegistered<ForgetPasswordController>());
    test::spinUntil([this] { return service.requests(kResetPath).size() == 1; }, 5000);
    test::spinUntil([] { return false; }, 400);
    clock.advance(5s);
    EXPECT_TRUE(snacks.empty()) << snackTexts().join('\n').toStdString();
    EXPECT_EQ(stack(), QStringList{"/login"});
}

// Checks done before a change is sent: an empty field, a mismatch, or a missing or empty token
// each give one error snack, no request, and an enabled button.
TEST_F(ForgetPasswordPageTest, aPasswordChangeIsCheckedBeforeItIsSent) {
    struct Case {
        const char* name;
        QString first;
        QString second;
        std::optional<QString> token;
        QString snack;
    };
    const Case cases[] = {
        {"first empty", "", "Secret-2568", "t", "Error | กรุณากรอกข้อมูลให้ครบถ้วน"},
        {"second empty", "Secret-2568", "", "t", "Error | กรุณากรอกข้อมูลให้ครบถ้วน"},
        {"mismatch", "Secret-2568", "Secret-2569", "t", "Error | รหัสผ่านทั้งสองช่องไม่ตรงกัน กรุณาตรวจสอบอีกครั้ง"},
        {"no token", "Secret-2568", "Secret-2568", std::nullopt,
         "Error | ไม่พบ Token สำหรับยืนยันตัวตน กรุณาเข้าสู่ระบบใหม่อีกครั้ง"},
        {"empty token", "Secret-2568", "Secret-2568", "",
         "Error | ไม่พบ Token สำหรับยืนยันตัวตน กรุณาเข้าสู่ระบบใหม่อีกครั้ง"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After clearAuth, the no-token case has no token at all and the "" case stores an empty
        // one. Both must give the same message.
        test::await(registered<AppPrefs>().clearAuth());
        if (c.token)
            test::await(registered<AppPrefs>().setToken(*c.token));
        snacks.clear();
        changePassword(c.first, c.second);
        EXPECT_EQ(snackTexts(), QStringList{c.snack});
        EXPECT_EQ(snacks[0].position, SnackPosition::Bottom);
        EXPECT_FALSE(controller->isLoading.value());
        EXPECT_TRUE(page->confirmButton()->isEnabled());
    }
    test::spinUntil([] { return false; }, 100);
    EXPECT_TRUE(service.requests(kChangePath).isEmpty());
}

TEST_F(ForgetPasswordPageTest, aPasswordChangeSendsTheNewPasswordWithTheStoredToken) {
    const QString token = signInToken();
    ASSERT_FALSE(token.isEmpty());
    test::await(registered<AppPrefs>().setToken(token));
    service.clearRequests();

    changePassword(QStringLiteral("Fresh-Pass-2569"), QStringLiteral("Fresh-Pass-2569"));
    EXPECT_EQ(snackTexts(), QStringList{"Success | เปลี่ยนรหัสผ่านเรียบร้อยแล้ว"});
    EXPECT_EQ(snacks[0].position, SnackPosition::Bottom);

    const QList<test::SampleRequest> sent = service.requests(kChangePath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token);
    EXPECT_EQ(sent[0].header("accept"), "application/json");
    EXPECT_TRUE(sent[0].header("content-type").startsWith("application/json"));
    // The new password is sent both as oldPassword and as newPassword.
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object(),
              (QJsonObject{{"oldPassword", "Fresh-Pass-2569"}, {"newPassword", "Fresh-Pass-2569"}}));
    // The service took it: the new password signs in.
    const auto [status, answer] =
        service.call("POST", "/k47/v1/login",
                     "grant_type=password&username=reader%40lumaret.test&password=Fresh-Pass-2569",
                     "application/x-www-form-urlencoded");
    EXPECT_EQ(status, 200) << answer.toStdString();

    // A successful change also returns to login after exactly 2000 ms.
    clock.advance(1999ms);
    EXPECT_EQ(stack(), (QStringList{"/login", "/forgot-password"}));
    clock.advance(1ms);
    EXPECT_EQ(stack(), QStringList{"/login"});
}

TEST_F(ForgetPasswordPageTest, aRefusedPasswordChangeSaysWhy) {
    struct Case {
        const char* name;
        test::SampleMisbehaviour rule; // empty path: the service answers itself
        QString snack;
    };
    const auto body = [](int status, const QByteArray& text) {
        return test::SampleMisbehaviour{kChangePath, "body", 0, 1, status, {}, {}, text, "application/json"};
    };
    // The first case has no rule, so the service's own refusal text is shown. A detail is
    // preferred over a message, a message is used without a detail, and an HTML page falls back to
    // a fixed text.
    const Case cases[] = {
        {"stale token", {}, "Error | Could not validate credentials"},
        {"detail", body(422, R"({"detail":"รหัสผ่านสั้นเกินไป","message":"no"})"), "Error | รหัสผ่านสั้นเกินไป"},
        {"message", body(400, R"({"message":"ลองใหม่ภายหลัง"})"), "Error | ลองใหม่ภายหลัง"},
        {"HTML page", {kChangePath, "html", 0, 1, 502}, "Error | การเปลี่ยนรหัสผ่านล้มเหลว"},
    };
    // The stale token is stored once for all cases. No case renews it.
    test::await(registered<AppPrefs>().setToken(QStringLiteral("stale-token")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearMisbehaviour();
        if (!c.rule.path.isEmpty()) {
            ASSERT_TRUE(service.setMisbehaviour(c.rule));
        }
        snacks.clear();
        changePassword(QStringLiteral("Secret-2568"), QStringLiteral("Secret-2568"));
        EXPECT_EQ(snackTexts(), QStringList{c.snack});
        EXPECT_EQ(snacks[0].position, SnackPosition::Bottom);
        EXPECT_FALSE(controller->isLoading.value());
        // After a refusal, nothing returns the user to login, even 5 s later.
        clock.advance(5s);
        EXPECT_EQ(stack(), (QStringList{"/login", "/forgot-password"}));
    }
}

} // namespace
} // namespace lumaret
