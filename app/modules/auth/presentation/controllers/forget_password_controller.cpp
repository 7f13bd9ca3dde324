/*
 * Runs the reset page's two steps and leads back to the login page after a success. confirm()
 * picks updatePassword() or resetPassword() by isNewPasswordStep and ignores presses while
 * isLoading is true. Each step sets isLoading for its request and clears it afterwards through a
 * QPointer, since the controller may be destroyed while a call is awaited. After a success, a
 * detached returnToLoginLater() waits kReturnDelay and replaces the stack with "/login", but only
 * if the page and the stored token are unchanged.
 */
#include "modules/auth/presentation/controllers/forget_password_controller.h"

#include "core/storage/app_prefs.h"
#include "core/utils/email_validator.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QColor>
#include <QJsonObject>
#include <QPointer>

#include <exception>
#include <memory>

namespace lumaret {

namespace {

const QString kResetRoute = QStringLiteral("/forgot-password");
const QString kLoginRoute = QStringLiteral("/login");
const QString kError = QStringLiteral("Error");
const QString kSuccess = QStringLiteral("Success");

// Checks registration first, so a missing AppPrefs yields nullopt instead of reaching
// registered<AppPrefs>().
std::optional<QString> storedToken() {
    if (!Registry::instance().isRegistered<AppPrefs>())
        return std::nullopt;
    return registered<AppPrefs>().token();
}

// A member the service meant as text; null, lists and objects are not.
std::optional<QString> textMember(const QJsonObject& object, const QString& name) {
    // Numbers and bools become text through QVariant: a detail of 404 shows as "404", and true as
    // "true".
    const QJsonValue value = object.value(name);
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return std::nullopt;
}

void showSnack(SnackPosition position, const QString& title, const QString& message) {
    SnackbarOptions options;
    options.title = title;
    options.message = message;
    options.position = position;
    NavigationService::current().showSnackbar(options);
}

// The service's own refusal: red accent at a tenth of its strength, so the page shows through;
// the text is dark to stay readable on it.
void showRefusal(const QString& message) {
    SnackbarOptions options;
    options.title = QStringLiteral("แจ้งเตือน");
    options.message = message;
    options.position = SnackPosition::Bottom;
    QColor paleRed(0xFF, 0x52, 0x52);
    paleRed.setAlphaF(0.1f);
    options.background = paleRed;
    options.foreground = QColor(0, 0, 0, 0xDD);
    NavigationService::current().showSnackbar(options);
}

} // namespace

// A null argument is replaced by a default AuthRepository, so _repository is never null.
ForgetPasswordController::ForgetPasswordController(std::unique_ptr<AuthRepository> repository)
    : _repository(repository ? std::move(repository) : std::make_unique<AuthRepository>()) {}

ForgetPasswordController::~ForgetPasswordController() = default;

ForgetPasswordController& ForgetPasswordController::to() {
    return *Registry::instance().find<ForgetPasswordController>();
}

QCoro::Task<> ForgetPasswordController::resetPassword(QString email) {
    // The QPointer turns null if the controller is deleted during an await; every step after one
    // checks it before touching members.
    QPointer<ForgetPasswordController> self(this);
    const QString address = email.trimmed();
    // The address is trimmed before both the check and the send, so blanks typed around it are
    // ignored.
    if (!EmailValidator::isValid(address)) {
        showSnack(SnackPosition::Bottom, kError, QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง กรุณาตรวจสอบอีกครั้ง"));
        co_return;
    }

    isLoading.set(true);
    // Read before the request, so returnToLoginLater can tell whether anyone signed in or out
    // while the request ran.
    const std::optional<QString> tokenAtStart = storedToken();
    try {
        QCoro::Task<ApiAnswer> sending = _repository->requestPasswordReset(address);
        const ApiAnswer answer = co_await std::move(sending);
        if (!self)
            co_return;
        const QJsonObject body = answer.json().toObject();
        // "detail" wins when both members are present. A detail that is null or an object still
        // takes this branch and shows the fixed fallback text.
        if (body.contains(QStringLiteral("detail"))) {
            // Both branches keep the page on the e-mail step; an answer with neither member leaves
            // everything as it was.
            isNewPasswordStep.set(false);
            showRefusal(
                textMember(body, QStringLiteral("detail")).value_or(QStringLiteral("ไม่พบข้อมูลผู้ใช้งาน")));
        } else if (body.contains(QStringLiteral("message"))) {
            isNewPasswordStep.set(false);
            showSnack(SnackPosition::Bottom, kSuccess,
                      textMember(body, QStringLiteral("message")).value_or(QString()));
            fireAndForget(returnToLoginLater(tokenAtStart),
                          QStringLiteral("password reset: return to login"));
        }
        // Any other answer: the service said nothing the user could act on.
    } catch (const ApiError& error) {
        if (self) {
            // Shows the error body's detail when it is text, a number or a bool, and a fixed
            // connection text otherwise.
            showSnack(SnackPosition::Bottom, kError,
                      textMember(error.body().toObject(), QStringLiteral("detail"))
                          .value_or(QStringLiteral("เกิดข้อผิดพลาดในการเชื่อมต่อ")));
        }
    } catch (...) {
        if (self)
            showSnack(SnackPosition::Top, kError, QStringLiteral("เกิดข้อผิดพลาดไม่คาดคิด"));
    }
    if (self)
        self->isLoading.set(false);
}

QCoro::Task<> ForgetPasswordController::updatePassword(QString newPassword, QString repeatedPassword) {
    QPointer<ForgetPasswordController> self(this);
    // Emptiness is checked before equality, so two empty fields get the first snack bar, not the
    // mismatch one.
    if (newPassword.isEmpty() || repeatedPassword.isEmpty()) {
        showSnack(SnackPosition::Bottom, kError, QStringLiteral("กรุณากรอกข้อมูลให้ครบถ้วน"));
        co_return;
    }
    if (newPassword != repeatedPassword) {
        showSnack(SnackPosition::Bottom, kError, QStringLiteral("รหัสผ่านทั้งสองช่องไม่ตรงกัน กรุณาตรวจสอบอีกครั้ง"));
        co_return;
    }

    isLoading.set(true);
    // Does not send without a non-empty stored token. isLoading was set just above, so it is reset
    // by hand before returning.
    const std::optional<QString> token = storedToken();
    if (!token || token->isEmpty()) {
        showSnack(SnackPosition::Bottom, kError,
                  QStringLiteral("ไม่พบ Token สำหรับยืนยันตัวตน กรุณาเข้าสู่ระบบใหม่อีกครั้ง"));
        isLoading.set(false);
        co_return;
    }

    // Holds a non-HTTP failure outside the catch, so the rethrow below happens only after
    // isLoading is cleared.
    std::exception_ptr unexpected;
    try {
        // The two texts are equal here, so both members carry the new password.
        QCoro::Task<ApiAnswer> sending = _repository->changePassword(newPassword, repeatedPassword);
        co_await std::move(sending);
        if (!self)
            co_return;
        showSnack(SnackPosition::Bottom, kSuccess, QStringLiteral("เปลี่ยนรหัสผ่านเรียบร้อยแล้ว"));
        // Passes the token read before the request; the return to login goes ahead only if that
        // token is still the stored one.
        fireAndForget(returnToLoginLater(token), QStringLiteral("password change: return to login"));
    } catch (const ApiError& error) {
        if (self) {
            const QJsonObject body = error.body().toObject();
            // "detail" is preferred over "message"; if neither is usable text, the fixed failure
            // text is shown.
            std::optional<QString> reason = textMember(body, QStringLiteral("detail"));
            if (!reason)
                reason = textMember(body, QStringLiteral("message"));
            showSnack(SnackPosition::Bottom, kError, reason.value_or(QStringLiteral("การเปลี่ยนรหัสผ่านล้มเหลว")));
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (self)
        self->isLoading.set(false);
    if (unexpected)
        std::rethrow_exception(unexpected);
}

QCoro::Task<> ForgetPasswordController::confirm(QString email, QString newPassword,
                                                QString repeatedPassword) {
    // Checked before either step, so a second press during a request does nothing. isLoading is
    // set only inside a step after its input checks pass, so failed validation never blocks the
    // button.
    if (isLoading.value())
        co_return;
    if (isNewPasswordStep.value()) {
        QCoro::Task<> change = updatePassword(std::move(newPassword), std::move(repeatedPassword));
        co_await std::move(change);
    } else {
        QCoro::Task<> reset = resetPassword(std::move(email));
        co_await std::move(reset);
    }
}

// Static and holding no controller pointer, so it can keep running after the controller is
// destroyed.
QCoro::Task<> ForgetPasswordController::returnToLoginLater(std::optional<QString> tokenAtStart) {
    QCoro::Task<> wait = Clock::current().sleep(kReturnDelay);
    co_await std::move(wait);
    NavigationService& navigation = NavigationService::current();
    if (navigation.currentRoute() != kResetRoute)
        co_return; // the user left the page already
    if (storedToken() != tokenAtStart)
        co_return; // someone signed in (or out) meanwhile
    // Replaces the whole navigation stack, so the reset page does not stay behind "/login".
    navigation.offAllNamed(kLoginRoute);
}

} // namespace lumaret
