#pragma once

#include <QString>

namespace lumaret {

// The e-mail address rule shared by registration and password reset: a local part (plain
// characters in dot-separated groups, or a quoted text), an at sign and a domain (an IPv4
// address in square brackets, or ASCII labels ending with at least two letters).
class EmailValidator {
public:
    static bool isValid(const QString& address);
};

} // namespace lumaret
