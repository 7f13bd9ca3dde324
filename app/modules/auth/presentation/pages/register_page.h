#pragma once

#include "modules/auth/presentation/controllers/registration_errors.h"
#include "shared/widgets/back_app_bar.h"
#include "shared/widgets/form_page.h"
#include "shared/widgets/loading_button.h"

#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumaret {

class RegisterController;
struct RouteSettings;

// The registration screen's layout: the fields with their error lines and the register button.
// Its controller checks the fields, sends the new account and signs the new user in. Its texts
// follow the UI language as it changes.
class RegisterPage : public FormPage {
    Q_OBJECT
public:
    explicit RegisterPage(QWidget* parent = nullptr);

    // The "/register" route's page factory.
    static QWidget* create(const RouteSettings& route);
    // The "/register" route's binder: registers the controller lazily.
    static void bind();

    // Sets every text from the current language's table.
    void retranslate();

    QToolButton* backButton() const { return appBar()->backButton(); }
    QLineEdit* usernameField() const { return _usernameController; }
    QLineEdit* passwordField() const { return _passwordController; }
    QLineEdit* confirmPasswordField() const { return _confirmPasswordController; }
    QLineEdit* nameField() const { return _nameController; }
    QLineEdit* emailField() const { return _emailController; }
    QLineEdit* phoneField() const { return _phoneController; }
    QAction* passwordToggle() const { return _passwordEye; }
    QAction* confirmPasswordToggle() const { return _confirmPasswordEye; }
    QPushButton* registerButton() const { return _registerButton; }
    ProgressRing* progressIndicator() const { return _registerButton->progressIndicator(); }

    // The error line under each checked field (hidden while its field has no error).
    QLabel* usernameErrorLabel() const { return _usernameErrorLabel; }
    QLabel* emailErrorLabel() const { return _emailErrorLabel; }
    QLabel* phoneErrorLabel() const { return _phoneErrorLabel; }
    QLabel* passwordErrorLabel() const { return _passwordErrorLabel; }
    QLabel* confirmPasswordErrorLabel() const { return _confirmPasswordErrorLabel; }

    bool obscurePassword() const { return _obscurePassword; }
    bool obscureConfirmPassword() const { return _obscureConfirmPassword; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* addCheckedField(const QString& objectName, RegistrationField field, QLabel** errorLine);
    void submit();
    void showErrors(const RegistrationErrors& errors);
    void showLoading(bool loading);
    void applyObscure();
    QLineEdit* fieldOf(RegistrationField field) const;

    QPointer<RegisterController> _registerController;

    QLineEdit* _nameController = nullptr;
    QLineEdit* _usernameController = nullptr;
    QLineEdit* _emailController = nullptr;
    QLineEdit* _phoneController = nullptr;
    QLineEdit* _passwordController = nullptr;
    QLineEdit* _confirmPasswordController = nullptr;

    bool _obscurePassword = true;
    bool _obscureConfirmPassword = true;
    bool _focusedOnce = false;

    QLabel* _heading = nullptr;
    QLabel* _subheading = nullptr;
    QLabel* _usernameLabel = nullptr;
    QLabel* _passwordLabel = nullptr;
    QLabel* _confirmPasswordLabel = nullptr;
    QLabel* _nameLabel = nullptr;
    QLabel* _emailLabel = nullptr;
    QLabel* _phoneLabel = nullptr;
    QLabel* _usernameErrorLabel = nullptr;
    QLabel* _emailErrorLabel = nullptr;
    QLabel* _phoneErrorLabel = nullptr;
    QLabel* _passwordErrorLabel = nullptr;
    QLabel* _confirmPasswordErrorLabel = nullptr;
    QAction* _passwordEye = nullptr;
    QAction* _confirmPasswordEye = nullptr;
    LoadingButton* _registerButton = nullptr;
};

} // namespace lumaret
