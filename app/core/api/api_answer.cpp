/*
 * Decodes an answer's body as JSON through the shared HTTP body parser.
 */
#include "core/api/api_answer.h"

#include "platform/http/http_response.h"

namespace lumaret {

QJsonValue ApiAnswer::json() const {
    return jsonValueOfBody(body);
}

} // namespace lumaret
