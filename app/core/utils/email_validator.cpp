/*
 * Checks an address against one pattern, compiled once on first call and reused; it is anchored at
 * both ends, so the whole string must match.
 */
#include "core/utils/email_validator.h"

#include <QRegularExpression>

namespace lumaret {

bool EmailValidator::isValid(const QString& address) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@)"
        R"(((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}))$)"));
    return pattern.match(address).hasMatch();
}

} // namespace lumaret
