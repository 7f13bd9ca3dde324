#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

#include <variant>

namespace lumaret {

// Ordered form fields (application/x-www-form-urlencoded); order is kept on the wire.
using FormFields = QList<QPair<QString, QString>>;

// The body of a request: nothing, a JSON document (object or array), form fields or raw bytes.
class RequestBody {
public:
    enum class Kind { None, Json, Form, Bytes };

    RequestBody() = default;
    static RequestBody json(const QJsonDocument& document);
    static RequestBody form(const FormFields& fields);
    // Raw bytes; `contentType` is used unless the request names its own content type.
    static RequestBody bytes(const QByteArray& data,
                             const QString& contentType = QStringLiteral("application/octet-stream"));

    Kind kind() const;
    bool isEmpty() const { return kind() == Kind::None; }
    const QJsonDocument* jsonDocument() const { return std::get_if<QJsonDocument>(&_value); }
    const FormFields* formFields() const { return std::get_if<FormFields>(&_value); }

    // The bytes sent on the wire.
    QByteArray encoded() const;
    // The content type a body of this kind is sent with when the request names none.
    QString defaultContentType() const;

private:
    std::variant<std::monostate, QJsonDocument, FormFields, QByteArray> _value;
    QString _bytesContentType;
};

// Percent-encodes form fields (every byte outside the unreserved set, so "+" and "&" survive).
QByteArray encodeFormFields(const FormFields& fields);

} // namespace lumaret
