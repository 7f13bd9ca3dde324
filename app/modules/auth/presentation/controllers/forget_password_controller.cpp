#include "modules/auth/presentation/controllers/forget_password_controller.h"

#include "core/api/error_reporting_http_integration.h"
#include "core/constants/app_config.h"
#include "core/storage/app_prefs.h"
#include "core/utils/email_validator.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QColor>
#include <QJsonDocument>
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

BaseOptions resetClientOptions() {
    BaseOptions options;
    options.baseUrl = AppConfig::baseUrlLumaret();
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(30);
    options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    return options;
}

std::optional<QString> storedToken() {
    if (!Registry::instance().isRegistered<AppPrefs>())
        return std::nullopt;
    return registered<AppPrefs>().token();
}

// A member the service meant as text; null, lists and objects are not.
std::optional<QString> textMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return std::nullopt;
}

// The error's body as an object, when the service answered one.
QJsonObject errorBody(const HttpException& error) {
    if (!error.response())
        return {};
    return error.response()->json().toObject();
}

void showSnack(SnackPosition position, const QString& title, const QString& message) {
    SnackbarOptions options;
    options.title = title;
    options.message = message;
    options.position = position;
    NavigationService::instance().showSnackbar(options);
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
    NavigationService::instance().showSnackbar(options);
}

} // namespace

ForgetPasswordController::ForgetPasswordController() : client(resetClientOptions()) {
    client.addInterceptor(std::make_shared<ErrorReportingHttpIntegration>());
}

ForgetPasswordController::~ForgetPasswordController() = default;

ForgetPasswordController& ForgetPasswordController::to() {
    return *Registry::instance().find<ForgetPasswordController>();
}

QCoro::Task<> ForgetPasswordController::resetPassword(QString email) {
    QPointer<ForgetPasswordController> self(this);
    const QString address = email.trimmed();
    if (!EmailValidator::isValid(address)) {
        showSnack(SnackPosition::Bottom, kError, QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง กรุณาตรวจสอบอีกครั้ง"));
        co_return;
    }

    isLoading.set(true);
    const std::optional<QString> tokenAtStart = storedToken();
    try {
        RequestOptions request;
        request.path = AppConfig::baseUrlLumaret() + QStringLiteral("/k47/v1/reset_password");
        // Percent-encoded on the wire, so "+" and "&" reach the service as typed.
        request.queryParameters = {{QStringLiteral("email"), address}};
        QCoro::Task<HttpResponse> sending = client.request(std::move(request));
        const HttpResponse answer = co_await std::move(sending);
        if (!self)
            co_return;
        const QJsonObject body = answer.json().toObject();
        if (body.contains(QStringLiteral("detail"))) {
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
    } catch (const HttpException& error) {
        if (self) {
            showSnack(SnackPosition::Bottom, kError,
                      textMember(errorBody(error), QStringLiteral("detail"))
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
    if (newPassword.isEmpty() || repeatedPassword.isEmpty()) {
        showSnack(SnackPosition::Bottom, kError, QStringLiteral("กรุณากรอกข้อมูลให้ครบถ้วน"));
        co_return;
    }
    if (newPassword != repeatedPassword) {
        showSnack(SnackPosition::Bottom, kError, QStringLiteral("รหัสผ่านทั้งสองช่องไม่ตรงกัน กรุณาตรวจสอบอีกครั้ง"));
        co_return;
    }

    isLoading.set(true);
    const std::optional<QString> token = storedToken();
    if (!token || token->isEmpty()) {
        showSnack(SnackPosition::Bottom, kError,
                  QStringLiteral("ไม่พบ Token สำหรับยืนยันตัวตน กรุณาเข้าสู่ระบบใหม่อีกครั้ง"));
        isLoading.set(false);
        co_return;
    }

    std::exception_ptr unexpected;
    try {
        RequestOptions request;
        request.method = "PUT";
        request.path = AppConfig::baseUrlLumaret() + QStringLiteral("/k47/v1/forgot_password");
        // The two texts are equal here, so both members carry the new password.
        request.body =
            RequestBody::json(QJsonDocument(QJsonObject{{QStringLiteral("oldPassword"), newPassword},
                                                        {QStringLiteral("newPassword"), repeatedPassword}}));
        request.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
        request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        request.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
        QCoro::Task<HttpResponse> sending = client.request(std::move(request));
        co_await std::move(sending);
        if (!self)
            co_return;
        showSnack(SnackPosition::Bottom, kSuccess, QStringLiteral("เปลี่ยนรหัสผ่านเรียบร้อยแล้ว"));
        fireAndForget(returnToLoginLater(token), QStringLiteral("password change: return to login"));
    } catch (const HttpException& error) {
        if (self) {
            const QJsonObject body = errorBody(error);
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

QCoro::Task<> ForgetPasswordController::returnToLoginLater(std::optional<QString> tokenAtStart) {
    QCoro::Task<> wait = Clock::current().sleep(kReturnDelay);
    co_await std::move(wait);
    NavigationService& navigation = NavigationService::instance();
    if (navigation.currentRoute() != kResetRoute)
        co_return; // the user left the page already
    if (storedToken() != tokenAtStart)
        co_return; // someone signed in (or out) meanwhile
    navigation.offAllNamed(kLoginRoute);
}

} // namespace lumaret
