#pragma once

#include <QString>

namespace lumaret {

// What the user typed into the registration form, field by field, exactly as typed.
struct RegistrationForm {
    QString username;
    QString password;
    QString confirmPassword;
    QString name;
    QString email;
    QString phone;
};

} // namespace lumaret
