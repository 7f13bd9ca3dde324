/*
 * Builds an API failure whose what() text and description() carry the same message.
 */
#include "core/api/api_error.h"

namespace lumaret {

ApiError::ApiError(QString description, std::optional<ApiAnswer> answer)
    : std::runtime_error(description.toStdString()), _description(std::move(description)),
      _answer(std::move(answer)) {}

} // namespace lumaret
