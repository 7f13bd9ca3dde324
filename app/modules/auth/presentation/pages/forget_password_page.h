#pragma once

#include "shared/widgets/back_app_bar.h"
#include "shared/widgets/form_page.h"
#include "shared/widgets/loading_button.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaret {

class ForgetPasswordController;
struct RouteSettings;

// The password-reset screen's layout: an app bar with the way back, then a card with the logo,
// the e-mail step and, while the controller asks for it, the new-password step, and one confirm
// button that hands the fields to the controller. Its texts follow the UI language as it changes.
class ForgetPasswordPage : public FormPage {
    Q_OBJECT
public:
    static constexpr int kLogoSize = 80;
    static constexpr int kButtonHeight = 55;
    static constexpr int kProgressSize = 20;

    // Looks the controller up in the registry (throws RegistryError when it is not bound).
    explicit ForgetPasswordPage(QWidget* parent = nullptr);

    // The "/forgot-password" route's page factory.
    static QWidget* create(const RouteSettings& route);
    // The "/forgot-password" route's binder: registers the controller lazily.
    static void bind();

    ForgetPasswordController* controller() const { return _forgetPasswordController; }
    QToolButton* backButton() const { return appBar()->backButton(); }
    QLabel* titleLabel() const { return appBar()->titleLabel(); }
    QLabel* logo() const { return _logo; }
    QLineEdit* emailField() const { return _emailController; }
    QWidget* newPasswordSection() const { return _newPasswordSection; }
    QLineEdit* newPasswordField() const { return _newPasswordController; }
    QLineEdit* confirmPasswordField() const { return _confirmPasswordController; }
    QAction* newPasswordEye() const { return _newPasswordEye; }
    QAction* confirmPasswordEye() const { return _confirmPasswordEye; }
    QPushButton* confirmButton() const { return _confirmButton; }
    ProgressRing* progressIndicator() const { return _confirmButton->progressIndicator(); }
    bool obscurePassword() const { return _obscurePassword; }

private:
    void buildCard();
    QWidget* buildNewPasswordSection(QWidget* parent);
    QLineEdit* passwordField(QWidget* parent, const QString& objectName, const QString& hint, QAction** eye);
    void retranslate();
    void toggleObscure();
    void applyObscure();
    void showLoading(bool loading);
    void showStep(bool newPasswordStep);
    void submit();

    ForgetPasswordController* _forgetPasswordController = nullptr;
    QLineEdit* _emailController = nullptr;
    QLineEdit* _newPasswordController = nullptr;
    QLineEdit* _confirmPasswordController = nullptr;
    bool _obscurePassword = true;

    QLabel* _logo = nullptr;
    QLabel* _header = nullptr;
    QLabel* _sectionTitle = nullptr;
    QLabel* _description = nullptr;
    QLabel* _emailLabel = nullptr;
    QWidget* _newPasswordSection = nullptr;
    QLabel* _newPasswordHeader = nullptr;
    QLabel* _newPasswordSub = nullptr;
    QLabel* _passwordLabel = nullptr;
    QAction* _newPasswordEye = nullptr;
    QAction* _confirmPasswordEye = nullptr;
    LoadingButton* _confirmButton = nullptr;
};

} // namespace lumaret
