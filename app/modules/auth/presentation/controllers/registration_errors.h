#pragma once

#include <QString>

#include <optional>

namespace lumaret {

// The registration form's fields that are checked (the name field is not).
enum class RegistrationField { Username, Password, ConfirmPassword, Email, Phone };

// The error text under each checked field of the registration form; none means no error.
struct RegistrationErrors {
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> confirmPassword;
    std::optional<QString> email;
    std::optional<QString> phone;

    std::optional<QString>& of(RegistrationField field) {
        switch (field) {
        case RegistrationField::Username:
            return username;
        case RegistrationField::Password:
            return password;
        case RegistrationField::ConfirmPassword:
            return confirmPassword;
        case RegistrationField::Email:
            return email;
        case RegistrationField::Phone:
            break;
        }
        return phone;
    }
    const std::optional<QString>& of(RegistrationField field) const {
        return const_cast<RegistrationErrors*>(this)->of(field);
    }
    bool operator==(const RegistrationErrors&) const = default;
};

} // namespace lumaret
