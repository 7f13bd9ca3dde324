#pragma once

#include "core/api/api_answer.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace lumaret {

// A call of a provider that failed: refused by the service (an error status, with its answer),
// or never answered (no connection, a time-out, a cancel). The description is the client's own
// and never holds headers, bodies or query strings.
class ApiError : public std::runtime_error {
public:
    ApiError(QString description, std::optional<ApiAnswer> answer);

    const QString& description() const { return _description; }
    const std::optional<ApiAnswer>& answer() const { return _answer; }
    // The answer's status, or 0 when there was no answer.
    int status() const { return _answer ? _answer->status : 0; }
    // The answer's body as JSON; undefined when there was no answer or it is not JSON.
    QJsonValue body() const { return _answer ? _answer->json() : QJsonValue(QJsonValue::Undefined); }

private:
    QString _description;
    std::optional<ApiAnswer> _answer;
};

} // namespace lumaret
