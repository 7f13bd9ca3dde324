/*
 * Validates the registration form and reports the first problem as field errors, a focus request
 * and a bottom snack bar; a valid form is registered in a fire-and-forget coroutine. registerUser
 * wraps the repository call with the loading flag and a top snack bar giving the service's reason,
 * then rethrows. registerAndSignIn awaits registerUser, announces success and hands the typed
 * username and password to a registered LoginController so the new user is signed in. Both
 * coroutines check a QPointer before touching the controller after a suspension.
 */
#include "modules/auth/presentation/controllers/register_controller.h"

#include "core/constants/app_config.h"
#include "core/utils/email_validator.h"
#include "modules/auth/presentation/controllers/login_controller.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <exception>

namespace lumaret {

namespace {

// The title of every validation snack bar.
const QString kNotice = QStringLiteral("แจ้งเตือน");

// A member's value as the user reads it: text as it is, anything else as its JSON text.
QString readable(const QJsonValue& value) {
    // Arrays and objects come out as compact JSON. A number, boolean or null is wrapped in a
    // one-element array and the brackets are cut off, because QJsonDocument cannot hold a bare
    // scalar: 5 gives "5" and true gives "true".
    if (value.isString())
        return value.toString();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool present(const QJsonValue& value) {
    return !value.isUndefined() && !value.isNull();
}

// What the user reads for a refused registration: the answer's "detail", else its "message"
// (a value that is not text shows as its JSON text), else the client's own description.
QString failureMessage(const ApiError& error) {
    // "detail" wins over "message" when both are present, and a present detail that is not text,
    // such as a list, shows as JSON instead of falling through to "message".
    const QJsonValue answer = error.body();
    if (answer.isObject()) {
        const QJsonObject body = answer.toObject();
        for (const QString& member : {QStringLiteral("detail"), QStringLiteral("message")}) {
            const QJsonValue value = body.value(member);
            if (present(value))
                return readable(value);
        }
    }
    // Also used when the body is not an object.
    return error.description();
}

bool isPhoneNumber(const QString& phone) {
    // Exactly ten digits starting with 0, matched over the whole string: "0812345678" passes,
    // "812345678" and "08123456789" fail.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("0[0-9]{9}")));
    return pattern.match(phone).hasMatch();
}

// Only the title, message and position are set on these snack bars.
void showSnack(const QString& title, const QString& message, SnackPosition position) {
    SnackbarOptions options;
    options.title = title;
    options.message = message;
    options.position = position;
    NavigationService::current().showSnackbar(options);
}

} // namespace

// A null repository is replaced by a default one.
RegisterController::RegisterController(std::unique_ptr<AuthRepository> repository)
    : _repository(repository ? std::move(repository) : std::make_unique<AuthRepository>()) {}

RegisterController::~RegisterController() = default;

RegisterController& RegisterController::to() {
    return *Registry::instance().find<RegisterController>();
}

void RegisterController::submit(const RegistrationForm& form) {
    // Earlier field errors are cleared first, so a form that passes leaves none showing.
    errors.set({});
    // The trimmed email is what gets validated and sent.
    const QString email = form.email.trimmed();

    RegistrationErrors missing;
    QStringList missingWords;
    std::optional<RegistrationField> focus;
    // A missing username and a missing password are gathered into one snack bar, and focus goes to
    // the first missing field in form order.
    if (form.username.trimmed().isEmpty()) {
        missingWords << QStringLiteral("ผู้ใช้งาน");
        missing.username = QStringLiteral("กรุณากรอกชื่อผู้ใช้งาน");
        focus = RegistrationField::Username;
    }
    // A password of blanks is a password: only its length and repetition are checked.
    if (form.password.isEmpty()) {
        missingWords << QStringLiteral("รหัสผ่าน");
        missing.password = QStringLiteral("กรุณากรอกรหัสผ่าน");
        if (!focus)
            focus = RegistrationField::Password;
    }
    // A missing required field stops here, before any format check runs.
    if (focus) {
        reject(std::move(missing), *focus,
               QStringLiteral("กรุณากรอกข้อมูลให้ครบ: ") + missingWords.join(QStringLiteral(", ")));
        return;
    }

    // Each later check marks a single field and stops at the first failure, in the order email,
    // phone, password length, confirmation.
    const auto fail = [this](RegistrationField field, const QString& text, const QString& snack) {
        RegistrationErrors found;
        found.of(field) = text;
        reject(std::move(found), field, snack);
    };
    // Email and phone are optional: an empty one skips its format check.
    if (!email.isEmpty() && !EmailValidator::isValid(email)) {
        fail(RegistrationField::Email, QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง"),
             QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง"));
        return;
    }
    const QString trimmedPhone = form.phone.trimmed();
    if (!trimmedPhone.isEmpty() && !isPhoneNumber(trimmedPhone)) {
        fail(RegistrationField::Phone, QStringLiteral("เบอร์โทรศัพท์ไม่ถูกต้อง (ต้องมี 10 หลัก เริ่มต้นด้วย 0)"),
             QStringLiteral("เบอร์โทรศัพท์ไม่ถูกต้อง"));
        return;
    }
    // The length counts the UTF-16 code units of the untrimmed password.
    if (form.password.size() < 6) {
        const QString tooShort = QStringLiteral("รหัสผ่านต้องมีความยาวอย่างน้อย 6 ตัวอักษร");
        fail(RegistrationField::Password, tooShort, tooShort);
        return;
    }
    if (form.confirmPassword != form.password) {
        fail(RegistrationField::ConfirmPassword, QStringLiteral("รหัสผ่านไม่ตรงกัน"),
             QStringLiteral("รหัสผ่านไม่ตรงกัน"));
        return;
    }

    // Without a name the trimmed username becomes the full name; without an email, the username
    // plus the configured mail suffix becomes the address, so the service always receives one.
    const QString name = form.name.trimmed();
    const QString fullName = name.isEmpty() ? form.username.trimmed() : name;
    const QString address =
        email.isEmpty() ? form.username.trimmed() + AppConfig::registrationMailSuffix() : email;
    // The untrimmed form goes on, so the username, password and phone are sent as typed.
    fireAndForget(registerAndSignIn(form, fullName, address), QStringLiteral("registration"));
}

void RegisterController::clearError(RegistrationField field) {
    // Returns when the field has no error, so the errors value is not set again.
    if (!errors.value().of(field))
        return;
    RegistrationErrors remaining = errors.value();
    remaining.of(field).reset();
    errors.set(std::move(remaining));
}

void RegisterController::reject(RegistrationErrors found, RegistrationField focus, const QString& message) {
    errors.set(std::move(found));
    // Emitted after the errors are set and before the snack bar is shown.
    emit focusRequested(focus);
    showSnack(kNotice, message, SnackPosition::Bottom);
}

QCoro::Task<ApiAnswer> RegisterController::registerUser(QString fullName, QString username, QString password,
                                                        QString email, QString phone) {
    QPointer<RegisterController> self(this);
    // Set before the first suspension; both the success path and the failure path reset it while
    // the controller still exists.
    isLoading.set(true);
    QString failure;
    std::exception_ptr error;
    try {
        // Started before the first suspension: the call goes on even if this screen closes.
        QCoro::Task<ApiAnswer> sending =
            _repository->registerUser(fullName, username, password, email, phone);
        ApiAnswer answer = co_await std::move(sending);
        if (self)
            self->isLoading.set(false);
        co_return answer;
    } catch (const ApiError& e) {
        failure = failureMessage(e);
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
        failure = describeException(error);
    }
    // Only the reason is shown; the body with the password never reaches diagnostics.
    showSnack(QStringLiteral("Error"), failure, SnackPosition::Top);
    if (self)
        self->isLoading.set(false);
    // Rethrowing ends the task with the original exception, which registerAndSignIn catches.
    std::rethrow_exception(error);
}

QCoro::Task<> RegisterController::registerAndSignIn(RegistrationForm form, QString fullName, QString email) {
    QPointer<RegisterController> self(this);
    std::optional<ApiAnswer> answer;
    try {
        QCoro::Task<ApiAnswer> registering =
            registerUser(fullName, form.username, form.password, email, form.phone);
        // The optional stays empty if registerUser throws, but that path returns from the catch
        // before answer is read.
        answer = co_await std::move(registering);
    } catch (...) {
        // registerUser has shown why; nothing more to do here.
        co_return;
    }
    // The controller goes with the route: without it the user has already left the screen.
    if (!self)
        co_return;

    // A body with user_id gets a fixed confirmation, otherwise a text "message" from the body,
    // otherwise the English default; a body that is not an object keeps the default.
    QString message = QStringLiteral("Account created successfully");
    const QJsonValue body = answer->json();
    if (body.isObject()) {
        const QJsonObject created = body.toObject();
        if (created.contains(QStringLiteral("user_id")))
            message = QStringLiteral("ลงทะเบียนเรียบร้อย");
        else if (created.value(QStringLiteral("message")).isString())
            message = created.value(QStringLiteral("message")).toString();
    }
    // Shown before the sign-in starts; when no LoginController is registered, this snack bar is
    // all that happens.
    showSnack(QStringLiteral("Success"), message, SnackPosition::Top);

    // The login screen below signs the new user in and opens the home page, or says why not.
    if (LoginController* login = Registry::instance().tryFind<LoginController>())
        fireAndForget(login->login(form.username, form.password),
                      QStringLiteral("sign-in after registration"));
}

} // namespace lumaret
