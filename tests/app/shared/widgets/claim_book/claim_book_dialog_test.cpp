// The claim-a-book dialog against the sample service, signed in with the demo account.
#include "shared/widgets/claim_book_controller.h"
#include "shared/widgets/claim_book_dialog.h"

#include "core/api/global_http_overrides.h"
#include "core/storage/app_prefs.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"
#include "platform/registry/registry.h"

#include "tests/app/core/api/test_session.h"
#include "tests/app/core/storage/fake_secure_storage.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/await.h"
#include "tests/support/sample_service.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace lumaret {
namespace {

// Paths of the look-up and claim endpoints; the tests filter the sample service's recorded
// requests by these paths.
const QString kLookUp = QStringLiteral("/q58/v1/q58i080");
const QString kClaim = QStringLiteral("/q58/v1/q58i075_claim_free_code");

// The sample service is declared first, so its base URL already exists when settings is built;
// root and snacks are references into the signed-out app.
class ClaimBookDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test with the service's own error text instead of letting every request time
        // out.
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        // As start-up does: no connection is kept between requests.
        GlobalHttpOverrides::install();
        // Stores the demo account's access token through AppPrefs, so later requests can be
        // checked for "Bearer " followed by this token.
        token = service.accessToken(test::SampleService::demoAccount());
        ASSERT_FALSE(token.isEmpty());
        test::await(registered<AppPrefs>().setToken(token));

        // An empty route table is enough, because the dialog opens as an overlay over the root.
        app.navigate({});
        root.resize(480, 800);
        root.show();
        // Drops anything recorded during set-up, so request counts in the tests start at zero.
        service.clearRequests();
    }

    ClaimBookDialog* openDialog() {
        // The handle goes into a QPointer member, so dialogOpen() and the tests can close it
        // safely. The cast yields null if the overlay failed to open or holds a different widget.
        handle = ClaimBookDialog::open();
        auto* dialog = handle ? qobject_cast<ClaimBookDialog*>(handle->content()) : nullptr;
        // Lets the overlay show and lay out before the caller reads sizes or clicks.
        QCoreApplication::processEvents();
        return dialog;
    }

    // Presses the button with this text in the field and waits until the claim has ended.
    void claimWith(ClaimBookDialog* dialog, const QString& text) {
        dialog->codeField()->setText(text);
        // Guarded with QPointer because a successful claim closes the dialog and may delete the
        // controller; the wait treats a deleted controller as finished.
        QPointer<ClaimBookController> controller(dialog->controller());
        dialog->claimButton()->click();
        ASSERT_TRUE(
            test::spinUntil([controller] { return !controller || !controller->isLoading.value(); }, 10000));
    }

    // Types each character as a key press carrying its text, as a keyboard or input method does.
    static void type(QLineEdit* field, const QString& text) {
        for (const QChar c : text) {
            // Key_unknown with the character as its text means only the text reaches the field, so
            // the field's own filtering is exercised.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }

    // False once the handle has been deleted or reports the overlay closed.
    bool dialogOpen() const { return handle && handle->isOpen(); }

    test::SampleService service;
    test::TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()}}};
    test::SignedOutApp app;
    QWidget& root = app.root;
    QString token;
    QPointer<OverlayHandle> handle;
    QStringList& snacks = app.snacks;
};

TEST_F(ClaimBookDialogTest, fieldKeepsOnlyLettersAndDigitsInUpperCase) {
    ClaimBookDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* field = dialog->codeField();
    QClipboard* clipboard = QGuiApplication::clipboard();

    struct Case {
        const char* name;
        QString input;
        bool paste;
        QString shown;
    };
    // Typed and pasted input must give the same filtered text. Hyphens, blanks, newlines,
    // underscores, Thai letters and "ü" are dropped, and Latin letters are upper-cased, so "ab-c
    // 1" shows as "ABC1".
    const Case cases[] = {
        {"typed with hyphen and blank", QStringLiteral("ab-c 1"), false, QStringLiteral("ABC1")},
        {"pasted with separators", QStringLiteral(" lm-1234 5678\n"), true, QStringLiteral("LM12345678")},
        {"typed Thai", QStringLiteral("lmรหัส12"), false, QStringLiteral("LM12")},
        {"pasted Thai and symbols", QStringLiteral("รหัส: Lm99_ü!"), true, QStringLiteral("LM99")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->clear();
        field->setFocus();
        if (c.paste) {
            clipboard->setText(c.input);
            // Confirms the system clipboard actually holds the text, so a paste failure is not
            // mistaken for filtering.
            ASSERT_EQ(clipboard->text(), c.input);
            field->paste();
        } else {
            type(field, c.input);
        }
        EXPECT_EQ(field->text(), c.shown);
        // After filtering, the cursor sits at the end of the kept text.
        EXPECT_EQ(field->cursorPosition(), c.shown.size());
    }

    // Typing in the middle keeps the cursor after what was kept, not where the raw text ended.
    field->setText(QStringLiteral("LM12"));
    field->setCursorPosition(2);
    type(field, QStringLiteral("a-b"));
    EXPECT_EQ(field->text(), QStringLiteral("LMAB12"));
    // Typing "a-b" at position 2 of "LM12" keeps only "AB", so the cursor moves from 2 to 4, not
    // to 5.
    EXPECT_EQ(field->cursorPosition(), 4);
}

TEST_F(ClaimBookDialogTest, outcomesOfTheClaimAndTheLookUp) {
    const QString verified = QStringLiteral("สำเร็จ | ตรวจสอบหมายเลขรหัสหนัวสือเรียบร้อยแล้ว");
    const QString notFound = QStringLiteral("ไม่พบรหัสดาวน์โหลดหนังสือนี้ \n");
    const QString unverified = QStringLiteral("ไม่สามารถยืนยันรหัสรับหนังสือนี้ได้");
    const QString unknown = QStringLiteral("ไม่มีรหัสนี้");
    // Builds a rule that answers the look-up with status 200 and the given JSON body in place of
    // the service's own answer.
    auto lookUpBody = [](const QByteArray& body) {
        return test::SampleMisbehaviour{kLookUp,
                                        QStringLiteral("body"),
                                        0,
                                        1,
                                        200,
                                        QStringLiteral("GET"),
                                        {},
                                        body,
                                        QStringLiteral("application/json")};
    };
    // Makes the claim endpoint answer with status 500.
    const test::SampleMisbehaviour claimRefused{kClaim, QStringLiteral("status"), 0, 1, 500};

    struct Case {
        const char* name;
        QString code;
        std::vector<test::SampleMisbehaviour> rules;
        QString snack; // empty: none, and the dialog stays open
        QString error;
        int claims;
    };
    // Cases run in order and share the service's state: the first case claims LM1234567890, so the
    // fourth finds that code already used. Look-up failures (404, 204, a list, HTML, or items that
    // are not a list) send no claim. A look-up that parses gives one claim, even when the code is
    // not found. In "only the first matching item counts", the first item whose f02 equals the
    // code decides the result, and a later match with other status text is ignored.
    const std::vector<Case> cases = {
        {"a real claim code",
         QStringLiteral("LM1234567890"),
         {},
         QStringLiteral("สำเร็จ | รับหนังสือสำเร็จ"),
         {},
         1},
        {"claimed without a message",
         QStringLiteral("LMFREE000001"),
         {{kClaim,
           QStringLiteral("body"),
           0,
           1,
           200,
           {},
           {},
           R"({"status":"success"})",
           QStringLiteral("application/json")}},
         QStringLiteral("สำเร็จ | รับหนังสือฟรีสำเร็จ"),
         {},
         1},
        {"claim fails, look-up lists it as done",
         QStringLiteral("LMDIGI000001"),
         {claimRefused},
         verified,
         {},
         1},
        {"already used code, look-up lists it as done", QStringLiteral("LM1234567890"), {}, verified, {}, 1},
        {"known but not confirmed", QStringLiteral("ORDPAID0001"), {}, {}, unverified, 1},
        {"unknown code", QStringLiteral("LMNOSUCH0000"), {}, {}, notFound, 1},
        {"order kind 2 as text",
         QStringLiteral("LMTEXT000001"),
         {lookUpBody(R"({"items":[{"f02":"LMTEXT000001","f07":"2","status_text":"รอ"}]})")},
         verified,
         {},
         1},
        {"order kind 2 as number",
         QStringLiteral("LMNUM0000001"),
         {lookUpBody(R"({"items":[{"f02":"LMNUM0000001","f07":2,"status_text":"รอ"}]})")},
         verified,
         {},
         1},
        {"no status text",
         QStringLiteral("LMBARE000001"),
         {lookUpBody(R"({"items":[{"f02":"LMBARE000001","f07":1}]})")},
         verified,
         {},
         1},
        {"only the first matching item counts",
         QStringLiteral("LMTWICE00001"),
         {lookUpBody(R"({"items":[{"f02":"OTHER","status_text":"สำเร็จ"},)"
                     R"({"f02":"LMTWICE00001","f07":1,"status_text":"รอ"},)"
                     R"({"f02":"LMTWICE00001","status_text":"สำเร็จ"}]})")},
         {},
         unverified,
         1},
        {"items of other codes only",
         QStringLiteral("LMALONE00001"),
         {lookUpBody(R"({"items":[{"f02":"LMALONE00002","status_text":"สำเร็จ"}]})")},
         {},
         notFound,
         1},
        {"no items at all", QStringLiteral("LMEMPTY00001"), {lookUpBody(R"({"total":0})")}, {}, notFound, 1},
        {"look-up 404",
         QStringLiteral("LM1234567890"),
         {{kLookUp, QStringLiteral("status"), 0, 1, 404}},
         {},
         unknown,
         0},
        {"look-up 204",
         QStringLiteral("LMFREE000001"),
         {{kLookUp, QStringLiteral("status"), 0, 1, 204}},
         {},
         QStringLiteral("เกิดข้อผิดพลาดจากเซิร์ฟเวอร์"),
         0},
        {"look-up answers a list", QStringLiteral("LMFREE000001"), {lookUpBody("[]")}, {}, unknown, 0},
        {"look-up answers HTML",
         QStringLiteral("LMFREE000001"),
         {{kLookUp, QStringLiteral("html")}},
         {},
         unknown,
         0},
        {"look-up items not a list",
         QStringLiteral("LMFREE000001"),
         {lookUpBody(R"({"items":"none"})")},
         {},
         unknown,
         0},
    };

    // Each case clears the snacks, the recorded requests and the old rules, then installs its own
    // rules.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        ASSERT_TRUE(service.clearRequests());
        ASSERT_TRUE(service.clearMisbehaviour());
        for (const test::SampleMisbehaviour& rule : c.rules)
            ASSERT_TRUE(service.setMisbehaviour(rule));

        ClaimBookDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        QPointer<ClaimBookController> controller(dialog->controller());
        claimWith(dialog, c.code);

        const QList<test::SampleRequest> lookUps = service.requests(kLookUp);
        ASSERT_EQ(lookUps.size(), 1);
        // The raw query is checked in full, so parameter order and the fixed f08 and f07 values
        // matter as well as the code.
        EXPECT_EQ(lookUps[0].rawQuery, "f08=2&f07=2&f02=" + c.code);
        EXPECT_EQ(lookUps[0].header("authorization"), "Bearer " + token);
        const QList<test::SampleRequest> claims = service.requests(kClaim);
        ASSERT_EQ(claims.size(), c.claims);
        if (!claims.isEmpty()) {
            EXPECT_EQ(claims[0].method, "POST");
            // The claim body is a JSON object holding only the code.
            EXPECT_EQ(QJsonDocument::fromJson(claims[0].body).object(), (QJsonObject{{"code", c.code}}));
            EXPECT_EQ(claims[0].header("accept"), "application/json");
            EXPECT_EQ(claims[0].header("content-type"), "application/json");
            EXPECT_EQ(claims[0].header("authorization"), "Bearer " + token);
        }

        // A non-empty expected snack means exactly one snack was shown and the dialog closed.
        // Otherwise the dialog stays open with the error under the field and the button enabled
        // again.
        if (!c.snack.isEmpty()) {
            EXPECT_EQ(snacks, QStringList{c.snack});
            EXPECT_FALSE(dialogOpen());
        } else {
            EXPECT_TRUE(snacks.isEmpty()) << snacks.join('\n').toStdString();
            ASSERT_TRUE(dialogOpen());
            ASSERT_TRUE(controller);
            EXPECT_EQ(controller->errorText.value(), c.error);
            EXPECT_FALSE(dialog->errorLabel()->isHidden());
            EXPECT_EQ(dialog->errorLabel()->text(), c.error);
            EXPECT_TRUE(dialog->claimButton()->isEnabled());
            // Closes the dialog so the next case opens a fresh one.
            handle->close();
        }
        // Closing can complete after close() returns, so the loop waits until no overlay remains
        // before the next case.
        ASSERT_TRUE(test::spinUntil([] { return !NavigationService::current().isOverlayOpen(); }, 2000));
    }
}

TEST_F(ClaimBookDialogTest, codeTravelsPercentEncoded) {
    ClaimBookController controller;
    // A code with a blank, an ampersand, an extra "f08=9" and a "#". Sent raw, these would split
    // the query or add a parameter.
    const QString code = QStringLiteral("A B&f08=9#C");
    // Blanks around the code are trimmed before the look-up.
    test::await(controller.claim(QStringLiteral("  ") + code + QStringLiteral(" ")));
    const QList<test::SampleRequest> lookUps = service.requests(kLookUp);
    ASSERT_EQ(lookUps.size(), 1);
    EXPECT_EQ(lookUps[0].query.value(QStringLiteral("f02")).toString(), code);
    // f08 stays "2" and f02 decodes back to the whole code, so nothing inside the code became a
    // parameter.
    EXPECT_EQ(lookUps[0].query.value(QStringLiteral("f08")).toString(), QStringLiteral("2"));
    EXPECT_EQ(lookUps[0].rawQuery, "f08=2&f07=2&f02=" + QString::fromLatin1(QUrl::toPercentEncoding(code)));
    EXPECT_EQ(controller.errorText.value(), QStringLiteral("ไม่พบรหัสดาวน์โหลดหนังสือนี้ \n"));
}

TEST_F(ClaimBookDialogTest, aLookUpWithoutAnAnswer) {
    // Moves the service URL to a closed loopback port, so the look-up never gets an answer.
    test::await(registered<AppPrefs>().updateBaseUrls(QStringLiteral("http://127.0.0.1:1"), {}, {}, {}, {}));
    ClaimBookDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    claimWith(dialog, QStringLiteral("LM1234567890"));
    EXPECT_EQ(dialog->controller()->errorText.value(), QStringLiteral("ไม่มีรหัสนี้"));
    EXPECT_TRUE(dialogOpen());
    EXPECT_TRUE(snacks.isEmpty());
    // No claim follows an unanswered look-up, and nothing is shown as a snack.
    EXPECT_TRUE(service.requests(kClaim).isEmpty());
}

// The claim's calls carry the session but never renew it: an expired session, with or without a
// refresh token that would renew it, makes the look-up fail with "ไม่มีรหัสนี้" under the field,
// the dialog stays open for another try, and nobody is signed out.
TEST_F(ClaimBookDialogTest, anExpiredSessionShowsNoSuchCodeWithoutRenewalOrSignOut) {
    // A /login route is installed so that a sign-out redirect would show up as a route change.
    app.navigate(
        {{QStringLiteral("/login"), [](const RouteSettings& s) { return new QLabel(s.name); }, {}, {}}});
    const QString routeBefore = NavigationService::current().currentRoute();
    const test::SampleService::Account account = test::SampleService::demoAccount();
    // Logs in directly at the sample service to obtain a fresh access token and refresh token.
    const auto [status, body] =
        service.call("POST", "/k47/v1/login",
                     "grant_type=password&username=" + QUrl::toPercentEncoding(account.username) +
                         "&password=" + QUrl::toPercentEncoding(account.password),
                     "application/x-www-form-urlencoded");
    ASSERT_EQ(status, 200) << body.toStdString();
    const QJsonObject tokens = QJsonDocument::fromJson(body).object();
    const QString accessToken = tokens.value("access_token").toString();
    // Runs once with a stored refresh token and once with an empty one; the outcome must be the
    // same.
    for (const bool withRefreshToken : {true, false}) {
        SCOPED_TRACE(withRefreshToken ? "with a refresh token" : "without a refresh token");
        test::await(registered<AppPrefs>().setToken(accessToken));
        test::await(registered<AppPrefs>().setRefreshToken(
            withRefreshToken ? tokens.value("refresh_token").toString() : QString()));
        // Expires the tokens on the service, so the stored access token is refused.
        ASSERT_TRUE(service.expireAccessTokens());
        service.clearRequests();

        ClaimBookDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        claimWith(dialog, QStringLiteral("LM1234567890"));
        EXPECT_EQ(dialog->controller()->errorText.value(), QStringLiteral("ไม่มีรหัสนี้"));
        EXPECT_TRUE(dialogOpen());
        EXPECT_TRUE(snacks.isEmpty());
        const QList<test::SampleRequest> lookUps = service.requests(kLookUp);
        ASSERT_EQ(lookUps.size(), 1) << "asked once, never repeated";
        EXPECT_EQ(lookUps[0].header("authorization"), "Bearer " + accessToken);
        EXPECT_TRUE(service.requests(kClaim).isEmpty());
        EXPECT_TRUE(service.requests(QStringLiteral("/k47/v1/refresh_token")).isEmpty());
        // Signed in as before: the same tokens, and no way to the login page.
        test::spinUntil([] { return false; }, 200);
        EXPECT_EQ(registered<AppPrefs>().token(), accessToken);
        EXPECT_EQ(NavigationService::current().currentRoute(), routeBefore);
        handle->close();
        // Lets the close take effect before the next pass opens a new dialog.
        QCoreApplication::processEvents();
    }
}

// Signed out, the header still goes, with nothing after "Bearer ", and the refusal is the
// dialog's own outcome.
TEST_F(ClaimBookDialogTest, signedOutTheLookUpCarriesBearerAlone) {
    app.navigate(
        {{QStringLiteral("/login"), [](const RouteSettings& s) { return new QLabel(s.name); }, {}, {}}});
    const QString routeBefore = NavigationService::current().currentRoute();
    // Removes the stored tokens, so the look-up goes out signed out.
    test::await(registered<AppPrefs>().clearAuth());
    ClaimBookController controller;
    test::await(controller.claim(QStringLiteral("LM1234567890")));
    const QList<test::SampleRequest> lookUps = service.requests(kLookUp);
    ASSERT_EQ(lookUps.size(), 1);
    ASSERT_TRUE(lookUps[0].hasHeader("authorization"));
    // Trimmed so the check holds whether or not a blank follows "Bearer".
    EXPECT_EQ(lookUps[0].header("authorization").trimmed(), "Bearer");
    EXPECT_EQ(controller.errorText.value(), QStringLiteral("ไม่มีรหัสนี้"));
    // Gives any redirect 200 ms to happen before the route is compared.
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(NavigationService::current().currentRoute(), routeBefore);
}

TEST_F(ClaimBookDialogTest, blankCodeAsksForOneWithoutAnyRequestAndAnEditClearsIt) {
    ClaimBookDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->errorLabel()->isHidden());
    // Sizes are recorded before any error shows, for the layout checks below.
    const int fieldHeight = dialog->codeField()->height();
    const int cardHeight = dialog->height();

    // Both a null string and blanks alone give the ask-for-a-code error without any request; the
    // error is reset between the two tries.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        test::await(dialog->controller()->claim(blank));
        EXPECT_EQ(dialog->controller()->errorText.value(), QStringLiteral("กรุณากรอกรหัสหนังสือ"));
        dialog->controller()->errorText.set(QString());
    }
    // Blanks typed into the field never reach it; the button then finds it empty.
    type(dialog->codeField(), QStringLiteral("   "));
    dialog->claimButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->controller()->isLoading.value());
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("กรุณากรอกรหัสหนังสือ"));
    EXPECT_FALSE(dialog->errorLabel()->isHidden());
    // No request of any kind reached the service.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(dialogOpen());
    // The card grows for the error text instead of squeezing the field.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->codeField()->height(), fieldHeight);
    EXPECT_GT(dialog->height(), cardHeight);

    type(dialog->codeField(), QStringLiteral("l"));
    // Typing one letter clears the error and hides its label.
    EXPECT_EQ(dialog->codeField()->text(), QStringLiteral("L"));
    EXPECT_TRUE(dialog->controller()->errorText.value().isEmpty());
    EXPECT_TRUE(dialog->errorLabel()->isHidden());

    // A server's failure goes the same way with the next edit, a deletion included.
    claimWith(dialog, QStringLiteral("LMNOSUCH0000"));
    ASSERT_FALSE(dialog->controller()->errorText.value().isEmpty());
    dialog->codeField()->setFocus();
    // A deletion counts as an edit and clears that error too.
    QTest::keyClick(dialog->codeField(), Qt::Key_Backspace);
    EXPECT_TRUE(dialog->controller()->errorText.value().isEmpty());
    EXPECT_TRUE(dialog->errorLabel()->isHidden());
}

// A look-up that stalls keeps the call running (the service's "delay" mode cuts its answers short).
TEST_F(ClaimBookDialogTest, buttonShowsProgressWhileTheCallRuns) {
    // Holds the look-up's answer back, keeping the call running long enough to inspect the button.
    ASSERT_TRUE(service.setMisbehaviour({kLookUp, QStringLiteral("stall"), 400}));
    ClaimBookDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->claimButton()->isEnabled());
    EXPECT_EQ(dialog->claimButton()->text(), QStringLiteral("รับหนังสือ"));
    EXPECT_TRUE(dialog->progressIndicator()->isHidden());

    dialog->codeField()->setText(QStringLiteral("ORDPAID0001"));
    dialog->claimButton()->click();
    // Loading starts as soon as the click is handled, before any answer arrives.
    ASSERT_TRUE(dialog->controller()->isLoading.value());
    EXPECT_FALSE(dialog->claimButton()->isEnabled());
    // While loading, the button is disabled and blank, and the progress indicator takes its place.
    EXPECT_TRUE(dialog->claimButton()->text().isEmpty());
    EXPECT_FALSE(dialog->progressIndicator()->isHidden());
    // A second press while loading starts nothing.
    dialog->claimButton()->click();

    ASSERT_TRUE(test::spinUntil([dialog] { return !dialog->controller()->isLoading.value(); }, 10000));
    EXPECT_TRUE(dialog->claimButton()->isEnabled());
    EXPECT_EQ(dialog->claimButton()->text(), QStringLiteral("รับหนังสือ"));
    EXPECT_TRUE(dialog->progressIndicator()->isHidden());
    EXPECT_EQ(dialog->controller()->errorText.value(), QStringLiteral("ไม่มีรหัสนี้"));
    // The second click sent no second look-up.
    EXPECT_EQ(service.requests(kLookUp).size(), 1);
}

TEST_F(ClaimBookDialogTest, closingDuringTheCallDropsItsOutcome) {
    ASSERT_TRUE(service.setMisbehaviour({kLookUp, QStringLiteral("stall"), 300}));
    ClaimBookDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Tracks the dialog so its deletion can be observed after the veil is tapped.
    QPointer<ClaimBookDialog> alive(dialog);
    dialog->codeField()->setText(QStringLiteral("LM1234567890"));
    dialog->claimButton()->click();

    // A tap on the veil outside the card.
    QWidget* layer = handle->layer();
    ASSERT_NE(layer, nullptr);
    // Point (2, 2) on the layer lies outside the 480 px wide card, so the click lands on the veil.
    QTest::mouseClick(layer, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(dialogOpen());
    ASSERT_TRUE(test::spinUntil(
        [alive] {
            // Dispatches pending deferred deletions on each poll, so the dialog's deletion can be
            // seen as alive turning null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !alive;
        },
        2000));

    // The look-up still ends (in a failure) after the dialog is gone: nothing is shown, nothing
    // touches the deleted controller, and no claim follows.
    ASSERT_TRUE(test::spinUntil([this] { return service.requests(kLookUp).size() == 1; }, 2000));
    // Runs the event loop for 600 ms, so the late answer comes back while no dialog exists.
    test::spinUntil([] { return false; }, 600);
    EXPECT_TRUE(service.requests(kClaim).isEmpty());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join('\n').toStdString();
}

} // namespace
} // namespace lumaret
