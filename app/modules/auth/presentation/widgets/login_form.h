#pragma once

#include "shared/widgets/loading_button.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;

namespace lumaret {

class LoginController;

// The user-name and password fields, the forgotten-password link and the login button. The
// controller is looked up once, when the form is made, and outlives it (it goes with "/login").
class LoginForm : public QWidget {
    Q_OBJECT
public:
    explicit LoginForm(QWidget* parent = nullptr);

    // Sets every text from the current language's table.
    void retranslate();

    QLineEdit* usernameField() const { return _usernameController; }
    QLineEdit* passwordField() const { return _passwordController; }
    QPushButton* loginButton() const { return _loginButton; }
    ProgressRing* progressIndicator() const { return _loginButton->progressIndicator(); }
    QAction* obscureToggle() const { return _eye; }
    bool obscurePassword() const { return _obscurePassword; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void toggleObscure();
    void applyObscure();
    void showLoading(bool loading);
    void submit();

    LoginController* _loginController = nullptr;
    QLabel* _welcome = nullptr;
    QLineEdit* _usernameController = nullptr;
    QLineEdit* _passwordController = nullptr;
    QAction* _eye = nullptr;
    QPushButton* _forgotButton = nullptr;
    LoadingButton* _loginButton = nullptr;
    bool _obscurePassword = true;
    bool _focusedOnce = false;
};

} // namespace lumaret
