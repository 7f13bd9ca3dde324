#include "platform/http/request_body.h"

#include <QUrl>

namespace lumaret {

RequestBody RequestBody::json(const QJsonDocument& document) {
    RequestBody body;
    body.m_value = document;
    return body;
}

RequestBody RequestBody::form(const FormFields& fields) {
    RequestBody body;
    body.m_value = fields;
    return body;
}

RequestBody RequestBody::bytes(const QByteArray& data, const QString& contentType) {
    RequestBody body;
    body.m_value = data;
    body.m_bytesContentType = contentType;
    return body;
}

RequestBody::Kind RequestBody::kind() const {
    switch (m_value.index()) {
    case 1: return Kind::Json;
    case 2: return Kind::Form;
    case 3: return Kind::Bytes;
    default: return Kind::None;
    }
}

QByteArray RequestBody::encoded() const {
    if (const auto* document = std::get_if<QJsonDocument>(&m_value))
        return document->toJson(QJsonDocument::Compact);
    if (const auto* fields = std::get_if<FormFields>(&m_value))
        return encodeFormFields(*fields);
    if (const auto* data = std::get_if<QByteArray>(&m_value))
        return *data;
    return {};
}

QString RequestBody::defaultContentType() const {
    switch (kind()) {
    case Kind::Json: return QStringLiteral("application/json");
    case Kind::Form: return QStringLiteral("application/x-www-form-urlencoded");
    case Kind::Bytes: return m_bytesContentType;
    case Kind::None: break;
    }
    return {};
}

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
