#pragma once

#include "shared/widgets/form_page.h"

#include <memory>

class QLabel;
class QPushButton;

namespace lumaret {

class AuthRepository;
class LoginForm;
struct RouteSettings;

// The sign-in screen: the language switch, the logo and a card with the form, the registration
// link and the version. Its texts follow the UI language as it changes.
class LoginPage : public FormPage {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);

    // The "/login" route's page factory.
    static QWidget* create(const RouteSettings& route);
    // The "/login" route's binder: registers the controller lazily over the route's repository.
    static void bind(std::unique_ptr<AuthRepository> repository);

    LoginForm* form() const { return _form; }
    QPushButton* thaiButton() const { return _thai; }
    QPushButton* englishButton() const { return _english; }
    QLabel* registerLine() const { return _register; }

private:
    void retranslate();
    void chooseLanguage(const QString& code);

    LoginForm* _form = nullptr;
    QPushButton* _thai = nullptr;
    QPushButton* _english = nullptr;
    QLabel* _register = nullptr;
};

} // namespace lumaret
