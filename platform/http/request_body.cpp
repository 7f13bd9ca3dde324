/*
 * Builds a request body as one of four variant alternatives and turns it into wire bytes and a
 * fallback content type. kind() maps the variant's index to Kind, so the case numbers must follow
 * the declared order: monostate, QJsonDocument, FormFields, QByteArray.
 */
#include "platform/http/request_body.h"

#include <QUrl>

namespace lumaret {

RequestBody RequestBody::json(const QJsonDocument& document) {
    RequestBody body;
    body._value = document;
    return body;
}

RequestBody RequestBody::form(const FormFields& fields) {
    RequestBody body;
    body._value = fields;
    return body;
}

RequestBody RequestBody::bytes(const QByteArray& data, const QString& contentType) {
    RequestBody body;
    body._value = data;
    body._bytesContentType = contentType;
    return body;
}

// Index 0 is the monostate a default-built body holds, so anything other than 1 to 3 reads as
// None.
RequestBody::Kind RequestBody::kind() const {
    switch (_value.index()) {
    case 1:
        return Kind::Json;
    case 2:
        return Kind::Form;
    case 3:
        return Kind::Bytes;
    default:
        return Kind::None;
    }
}

// An empty body encodes to an empty array; JSON is written compact, with no indentation or
// newlines.
QByteArray RequestBody::encoded() const {
    if (const auto* document = std::get_if<QJsonDocument>(&_value))
        return document->toJson(QJsonDocument::Compact);
    if (const auto* fields = std::get_if<FormFields>(&_value))
        return encodeFormFields(*fields);
    if (const auto* data = std::get_if<QByteArray>(&_value))
        return *data;
    return {};
}

QString RequestBody::defaultContentType() const {
    switch (kind()) {
    case Kind::Json:
        return QStringLiteral("application/json");
    case Kind::Form:
        return QStringLiteral("application/x-www-form-urlencoded");
    case Kind::Bytes:
        // Only bytes() sets _bytesContentType, so a Bytes body reports the type chosen there
        // (octet-stream unless the caller passed one).
        return _bytesContentType;
    case Kind::None:
        break;
    }
    return {};
}

// Pairs are joined with '&' in list order, with no leading or trailing separator, e.g. ("a b",
// "x&y") gives "a%20b=x%26y"; an empty list gives an empty array.
QByteArray encodeFormFields(const FormFields& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

} // namespace lumaret
