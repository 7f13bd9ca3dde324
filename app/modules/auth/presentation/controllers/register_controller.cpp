#include "modules/auth/presentation/controllers/register_controller.h"

#include "core/api/error_reporting_http_integration.h"
#include "core/constants/app_config.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <exception>

namespace lumaret {

namespace {

const QString kRegisterPath = QStringLiteral("/k47/v1/register");

// One JSON value as it appears on the wire (a string quoted and escaped).
QByteArray jsonText(const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// A member's value as the user reads it: text as it is, anything else as its JSON text.
QString readable(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(jsonText(value));
}

bool present(const QJsonValue& value) {
    return !value.isUndefined() && !value.isNull();
}

BaseOptions registrationOptions() {
    BaseOptions options;
    options.baseUrl = AppConfig::baseUrlLumaret();
    options.connectTimeout = RegisterController::kTimeout;
    options.receiveTimeout = RegisterController::kTimeout;
    options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return options;
}

} // namespace

RegisterController::RegisterController() : client(registrationOptions()) {
    client.addInterceptor(std::make_shared<ErrorReportingHttpIntegration>());
}

RegisterController::~RegisterController() = default;

RegisterController& RegisterController::to() {
    return *Registry::instance().find<RegisterController>();
}

QByteArray RegisterController::registrationBody(const QString& fullName, const QString& username,
                                                const QString& password, const QString& email,
                                                const QString& phone) {
    const QString name = fullName.trimmed();
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    const QString firstName = blank < 0 ? name : name.left(blank);
    const QString lastName = blank < 0 ? QString() : name.mid(blank + 1);

    const std::pair<const char*, QString> members[] = {
        {"f02", username}, {"f03", password},         {"f04", email},          {"f05", username},
        {"phone", phone},  {"first_name", firstName}, {"last_name", lastName},
    };
    QByteArray body("{");
    for (const auto& [key, value] : members) {
        if (body.size() > 1)
            body += ',';
        body += jsonText(QString::fromLatin1(key)) + ':' + jsonText(value);
    }
    body += '}';
    return body;
}

QString RegisterController::failureMessage(const HttpException& error) {
    if (error.response()) {
        const QJsonValue answer = error.response()->json();
        if (answer.isObject()) {
            const QJsonObject body = answer.toObject();
            for (const QString& member : {QStringLiteral("detail"), QStringLiteral("message")}) {
                const QJsonValue value = body.value(member);
                if (present(value))
                    return readable(value);
            }
        }
    }
    return error.message();
}

QCoro::Task<HttpResponse> RegisterController::registerUser(QString fullName, QString username,
                                                           QString password, QString email, QString phone) {
    QPointer<RegisterController> self(this);
    isLoading.set(true);
    // The client is a value: the copy carries the request even if this screen closes meanwhile.
    const HttpClient sender = client;
    QString failure;
    std::exception_ptr error;
    try {
        QCoro::Task<HttpResponse> sending = sender.post(
            kRegisterPath, RequestBody::bytes(registrationBody(fullName, username, password, email, phone),
                                              QStringLiteral("application/json")));
        HttpResponse answer = co_await std::move(sending);
        if (self)
            self->isLoading.set(false);
        co_return answer;
    } catch (const HttpException& e) {
        failure = failureMessage(e);
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
        failure = describeException(error);
    }
    // Only the reason is shown; the body with the password never reaches diagnostics.
    showFailure(failure);
    if (self)
        self->isLoading.set(false);
    std::rethrow_exception(error);
}

void RegisterController::showFailure(const QString& message) {
    SnackbarOptions options;
    options.title = QStringLiteral("Error");
    options.message = message;
    options.position = SnackPosition::Top;
    NavigationService::instance().showSnackbar(options);
}

} // namespace lumaret
