#pragma once

#include "shared/widgets/back_app_bar.h"
#include "shared/widgets/loading_button.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lumaret {

class LoginController;
class RegisterController;
struct RouteSettings;

// The registration screen: checks its fields in a fixed order, sends the new account and, once the
// service has created it, signs the new user in through the login screen's controller below it.
// Its texts follow the UI language as it changes.
class RegisterPage : public QWidget {
    Q_OBJECT
public:
    explicit RegisterPage(QWidget* parent = nullptr);

    // The "/register" route's page factory.
    static QWidget* create(const RouteSettings& route);
    // The "/register" route's binder: registers the controller lazily (it builds its own client).
    static void bind();

    // Sets every text from the current language's table.
    void retranslate();

    QToolButton* backButton() const { return _appBar->backButton(); }
    QLineEdit* usernameField() const { return _usernameController; }
    QLineEdit* passwordField() const { return _passwordController; }
    QLineEdit* confirmPasswordField() const { return _confirmPasswordController; }
    QLineEdit* nameField() const { return _nameController; }
    QLineEdit* emailField() const { return _emailController; }
    QLineEdit* phoneField() const { return _phoneController; }
    QAction* passwordToggle() const { return _passwordEye; }
    QAction* confirmPasswordToggle() const { return _confirmPasswordEye; }
    QPushButton* registerButton() const { return _registerButton; }
    QProgressBar* progressIndicator() const { return _registerButton->progressIndicator(); }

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
    void submit();
    // Sends the checked values; on success shows the outcome and starts the sign-in.
    QCoro::Task<> send(QString fullName, QString username, QString password, QString email, QString phone);
    void showErrors();
    void showLoading(bool loading);
    void applyObscure();
    void clearOnEdit(QLineEdit* field, std::optional<QString>& error);

    QPointer<RegisterController> _registerController;
    QPointer<LoginController> _loginController;

    // Each field keeps its own text and takes the keyboard focus itself.
    QLineEdit* _nameController = nullptr;
    QLineEdit* _nameFocus = nullptr;
    QLineEdit* _usernameController = nullptr;
    QLineEdit* _usernameFocus = nullptr;
    QLineEdit* _emailController = nullptr;
    QLineEdit* _emailFocus = nullptr;
    QLineEdit* _phoneController = nullptr;
    QLineEdit* _phoneFocus = nullptr;
    QLineEdit* _passwordController = nullptr;
    QLineEdit* _passwordFocus = nullptr;
    QLineEdit* _confirmPasswordController = nullptr;
    QLineEdit* _confirmPasswordFocus = nullptr;

    std::optional<QString> _usernameError;
    std::optional<QString> _emailError;
    std::optional<QString> _phoneError;
    std::optional<QString> _passwordError;
    std::optional<QString> _confirmPasswordError;

    bool _obscurePassword = true;
    bool _obscureConfirmPassword = true;
    bool _focusedOnce = false;

    BackAppBar* _appBar = nullptr;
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
