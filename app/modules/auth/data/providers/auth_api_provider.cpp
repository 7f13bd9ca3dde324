/*
 * Builds the RequestOptions for each account call and passes them to ApiProvider::send with the
 * credential mode that call needs. Every request starts from call(), which sets the method, the
 * address, a JSON "accept" header and the body. accountFormCall() adds 30-second connect and
 * receive time-outs for the registration, reset and password-change calls. The sign-in sends a
 * password-grant form, the registration a hand-built JSON body whose member order is kept, and the
 * shelf addition a one-item array whose id becomes a number when it reads as one.
 */
#include "modules/auth/data/providers/auth_api_provider.h"

#include "core/api/endpoints.h"
#include "core/constants/app_config.h"
#include "platform/http/request_options.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <chrono>

namespace lumaret {

namespace {

// The registration and reset calls wait no longer than this for a connection or an answer.
constexpr std::chrono::seconds kAccountFormTimeout{30};

// Sent only by login(); no other call here sets a user-agent.
const QString kLoginUserAgent = QStringLiteral(
    "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/16.0 Mobile/15E148 Safari/604.1");

// Turns the id into a JSON number when the whole text is an optional sign and decimal digits, with
// blanks around it allowed: " 42 " gives 42 and "+7" gives 7, while "A12" stays the text "A12". A
// digit string too large for qint64 fails toLongLong, which leaves ok false, so it is sent as text
// too.
QJsonValue productIdValue(const QString& productId) {
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    bool ok = false;
    const qint64 number = decimal.match(productId).hasMatch() ? productId.trimmed().toLongLong(&ok) : 0;
    return ok ? QJsonValue(number) : QJsonValue(productId);
}

// One JSON value as it appears on the wire (a string quoted and escaped).
QByteArray jsonText(const QJsonValue& value) {
    // QJsonDocument serialises only arrays and objects, so the value is wrapped in a one-element
    // array and the brackets are cut off: the string abc becomes ["abc"] and then "abc", with its
    // quotes and escapes kept.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// QJsonObject would sort the members; the service reads them in this order.
QByteArray registrationBody(const QString& fullName, const QString& username, const QString& password,
                            const QString& email, const QString& phone) {
    // Splits at the first space of the trimmed name: "Ann Marie Lee" gives first name "Ann" and
    // last name "Marie Lee". A name with no space becomes the whole first name, with an empty last
    // name.
    const QString name = fullName.trimmed();
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    const QString firstName = blank < 0 ? name : name.left(blank);
    const QString lastName = blank < 0 ? QString() : name.mid(blank + 1);

    // The user name goes out twice, as f02 and as f05.
    const std::pair<const char*, QString> members[] = {
        {"f02", username}, {"f03", password},         {"f04", email},          {"f05", username},
        {"phone", phone},  {"first_name", firstName}, {"last_name", lastName},
    };
    QByteArray body("{");
    for (const auto& [key, value] : members) {
        // Until the first member is written the body holds only "{", so every member except the
        // first gets a leading comma.
        if (body.size() > 1)
            body += ',';
        body += jsonText(QString::fromLatin1(key)) + ':' + jsonText(value);
    }
    body += '}';
    return body;
}

// Common base of every request in this file; the body defaults to empty for the GET and DELETE
// calls.
RequestOptions call(QByteArray method, QString address, RequestBody body = {}) {
    RequestOptions options;
    options.method = std::move(method);
    options.path = std::move(address);
    options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    options.body = std::move(body);
    return options;
}

RequestOptions accountFormCall(QByteArray method, QString address, RequestBody body = {}) {
    RequestOptions options = call(std::move(method), std::move(address), std::move(body));
    options.connectTimeout = kAccountFormTimeout;
    options.receiveTimeout = kAccountFormTimeout;
    return options;
}

} // namespace

AuthApiProvider::AuthApiProvider() : _registrationBase(AppConfig::baseUrlLumaret()) {}

QCoro::Task<ApiAnswer> AuthApiProvider::login(const QString& username, const QString& password) const {
    // The scope, client_id and client_secret fields are sent empty rather than left out.
    RequestOptions options =
        call("POST", mainApi(Endpoints::login()),
             RequestBody::form({{QStringLiteral("grant_type"), QStringLiteral("password")},
                                {QStringLiteral("username"), username},
                                {QStringLiteral("password"), password},
                                {QStringLiteral("scope"), QString()},
                                {QStringLiteral("client_id"), QString()},
                                {QStringLiteral("client_secret"), QString()}}));
    options.headers.set(QStringLiteral("user-agent"), kLoginUserAgent);
    options.contentType = QStringLiteral("application/x-www-form-urlencoded");
    options.persistentConnection = false;
    return send(std::move(options));
}

QCoro::Task<ApiAnswer> AuthApiProvider::getUserProfile() const {
    return send(call("GET", mainApi(Endpoints::myUser())), Credentials::Bearer);
}

QCoro::Task<ApiAnswer> AuthApiProvider::getShelfInfo() const {
    return send(call("GET", mainApi(Endpoints::myShelf())), Credentials::Bearer);
}

QCoro::Task<ApiAnswer> AuthApiProvider::getMyEbooks() const {
    return send(call("GET", mainApi(Endpoints::myEbooks())), Credentials::Bearer);
}

QCoro::Task<ApiAnswer> AuthApiProvider::addToShelf(const QString& productId) const {
    // For example, addToShelf("123") sends [{"productId":123}], while addToShelf("x9") sends
    // [{"productId":"x9"}].
    const QJsonArray items{QJsonObject{{QStringLiteral("productId"), productIdValue(productId)}}};
    return send(call("POST", mainApi(Endpoints::addToShelf()), RequestBody::json(QJsonDocument(items))),
                Credentials::Bearer);
}

QCoro::Task<ApiAnswer> AuthApiProvider::deleteAccount() const {
    return send(call("DELETE", mainApi(Endpoints::deleteAccount())), Credentials::Bearer);
}

QCoro::Task<ApiAnswer> AuthApiProvider::registerUser(const QString& fullName, const QString& username,
                                                     const QString& password, const QString& email,
                                                     const QString& phone) const {
    // The body goes as raw bytes with its own type instead of through QJsonObject, so
    // registrationBody's member order reaches the wire. The Content-Type header is also set
    // explicitly.
    RequestOptions options =
        accountFormCall("POST", _registrationBase + Endpoints::registerPath(),
                        RequestBody::bytes(registrationBody(fullName, username, password, email, phone),
                                           QStringLiteral("application/json")));
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return send(std::move(options), Credentials::None);
}

QCoro::Task<ApiAnswer> AuthApiProvider::requestPasswordReset(const QString& email) const {
    // A GET with no body; the address travels only as a query parameter.
    RequestOptions options = accountFormCall("GET", mainApi(Endpoints::resetPassword()));
    // Percent-encoded on the wire, so "+" and "&" reach the service as typed.
    options.queryParameters = {{QStringLiteral("email"), email}};
    return send(std::move(options), Credentials::None);
}

QCoro::Task<ApiAnswer> AuthApiProvider::changePassword(const QString& oldPassword,
                                                       const QString& newPassword) const {
    // Sent with BearerWithoutRenewal, so the stored token goes along but an expired one is not
    // renewed before the answer comes back.
    RequestOptions options = accountFormCall(
        "PUT", mainApi(Endpoints::changePassword()),
        RequestBody::json(QJsonDocument(QJsonObject{{QStringLiteral("oldPassword"), oldPassword},
                                                    {QStringLiteral("newPassword"), newPassword}})));
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return send(std::move(options), Credentials::BearerWithoutRenewal);
}

} // namespace lumaret
