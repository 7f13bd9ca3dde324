/*
 * Builds the registration form on FormPage and keeps it in step with RegisterController: the
 * controller's loading flag drives the register button, its stored errors drive the field outlines
 * and error lines, and its focus requests move the keyboard focus. User input reaches the
 * controller only two ways: typing in a checked field clears that field's error, and submit sends
 * all six texts. Texts come from the language table and are set again on each language change when
 * a localization controller is registered.
 */
#include "modules/auth/presentation/pages/register_page.h"

#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/auth/presentation/controllers/register_controller.h"
#include "platform/registry/registry.h"
#include "shared/widgets/line_icon.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// Hidden text shows as "•" whatever the style's own character is; the outline turns red while the
// field has an error.
QString fieldStyle(bool hasError) {
    return QStringLiteral("QLineEdit { lineedit-password-character: 8226; border: 1px solid %1; "
                          "border-radius: 8px; padding: 8px; background: white; }")
        .arg(hasError ? QStringLiteral("#d32f2f") : QStringLiteral("#c4c4c4"));
}

// Appends the translated "optional" word after a label, separated by one space, so "name_lastname"
// becomes its translation, a space, then the translation of "optional".
QString withOptional(const QString& key) {
    return trKey(key) + QLatin1Char(' ') + trKey(QStringLiteral("optional"));
}

} // namespace

RegisterPage::RegisterPage(QWidget* parent)
    : FormPage({.backBar = true, .cardSpacing = 8, .horizontalScroll = false}, parent),
      _registerController(&RegisterController::to()) {
    _heading = addTitle(QStringLiteral("heading"), 8, false);
    _subheading = addNote(QStringLiteral("subheading"));
    column()->addSpacing(12);

    // Labels start empty here; retranslate at the end of the constructor gives them their text,
    // and it runs again on each language change.
    _usernameLabel = addLabel({}, true);
    _usernameController =
        addCheckedField(QStringLiteral("username"), RegistrationField::Username, &_usernameErrorLabel);

    _passwordLabel = addLabel({}, true);
    _passwordController =
        addCheckedField(QStringLiteral("password"), RegistrationField::Password, &_passwordErrorLabel);
    // The eye action sits inside the field's trailing edge with no icon yet, because applyObscure
    // sets both its icon and its text from the current flag.
    _passwordEye = _passwordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(_passwordEye, &QAction::triggered, this, [this] {
        _obscurePassword = !_obscurePassword;
        applyObscure();
    });

    _confirmPasswordLabel = addLabel({}, true);
    _confirmPasswordController = addCheckedField(
        QStringLiteral("confirmPassword"), RegistrationField::ConfirmPassword, &_confirmPasswordErrorLabel);
    _confirmPasswordEye = _confirmPasswordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(_confirmPasswordEye, &QAction::triggered, this, [this] {
        _obscureConfirmPassword = !_obscureConfirmPassword;
        applyObscure();
    });

    // The name is not checked: it has no error line and typing in it changes nothing else.
    _nameLabel = addLabel({}, true);
    _nameController = addField(QStringLiteral("name"));
    _nameController->setStyleSheet(fieldStyle(false));

    _emailLabel = addLabel({}, true);
    _emailController = addCheckedField(QStringLiteral("email"), RegistrationField::Email, &_emailErrorLabel);

    _phoneLabel = addLabel({}, true);
    _phoneController = addCheckedField(QStringLiteral("phone"), RegistrationField::Phone, &_phoneErrorLabel);

    column()->addSpacing(12);
    _registerButton = addSubmitButton(QStringLiteral("register"), 55, 24);
    connect(_registerButton, &QPushButton::clicked, this, &RegisterPage::submit);

    _registerController->isLoading.subscribe(this, [this](bool loading) { showLoading(loading); });
    _registerController->errors.subscribe(this,
                                          [this](const RegistrationErrors& errors) { showErrors(errors); });
    connect(_registerController, &RegisterController::focusRequested, this,
            [this](RegistrationField field) { fieldOf(field)->setFocus(); });
    // Without a registered localization controller the texts are set once below and never follow a
    // language change.
    if (LocalizationController* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    // These calls bring the new page up to the current state: eye icons from the default hidden
    // flags, any errors the controller already holds, and the translated texts with the button's
    // loading look.
    applyObscure();
    showErrors(_registerController->errors.value());
    retranslate();
}

QWidget* RegisterPage::create(const RouteSettings&) {
    return new RegisterPage();
}

// Registers a factory, not an instance, so the controller is made only when first looked up.
void RegisterPage::bind() {
    Registry::instance().lazyPut<RegisterController>([] { return std::make_unique<RegisterController>(); });
}

QLineEdit* RegisterPage::addCheckedField(const QString& objectName, RegistrationField field,
                                         QLabel** errorLine) {
    QLineEdit* edit = addField(objectName);
    edit->setStyleSheet(fieldStyle(false));
    *errorLine = addLabel(objectName + QStringLiteral("Error"));
    (*errorLine)->setWordWrap(true);
    (*errorLine)->setStyleSheet(QStringLiteral("QLabel { color: #d32f2f; font-size: 12px; }"));
    (*errorLine)->hide();
    // Editing a checked field takes its error away.
    connect(edit, &QLineEdit::textEdited, this, [this, field] {
        if (_registerController)
            _registerController->clearError(field);
    });
    return edit;
}

void RegisterPage::retranslate() {
    appBar()->setTitle(trKey(QStringLiteral("register")));
    _heading->setText(trKey(QStringLiteral("Sign_up")));
    _subheading->setText(trKey(QStringLiteral("Create_an_account_to_get_started")));
    _usernameLabel->setText(trKey(QStringLiteral("username")));
    _usernameController->setPlaceholderText(trKey(QStringLiteral("Enter_your_username")));
    _passwordLabel->setText(trKey(QStringLiteral("password")));
    _passwordController->setPlaceholderText(trKey(QStringLiteral("Enter your password")));
    _confirmPasswordLabel->setText(trKey(QStringLiteral("confirmpassword")));
    _confirmPasswordController->setPlaceholderText(trKey(QStringLiteral("confirmpassword")));
    _nameLabel->setText(withOptional(QStringLiteral("name_lastname")));
    _nameController->setPlaceholderText(trKey(QStringLiteral("Enter_your_name")));
    _emailLabel->setText(withOptional(QStringLiteral("email_address_label")));
    _emailController->setPlaceholderText(trKey(QStringLiteral("Enter_your_email")));
    _phoneLabel->setText(withOptional(QStringLiteral("phone_number")));
    _phoneController->setPlaceholderText(trKey(QStringLiteral("Enter_your_phone_number")));
    // The button's label is passed together with its loading state, so it has to be set again here
    // for the new language; with no controller the button shows as not loading.
    showLoading(_registerController && _registerController->isLoading.value());
}

void RegisterPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus moves to the user name only on the first show; later shows leave the focus alone.
    if (!_focusedOnce) {
        _focusedOnce = true;
        _usernameController->setFocus();
    }
}

void RegisterPage::submit() {
    // The controller is held through a QPointer, which is null once the controller is deleted; a
    // click then does nothing.
    if (!_registerController)
        return;
    // The six texts go unchanged in the order user name, password, confirmation, name, email,
    // phone; the controller's verdict comes back through errors and isLoading.
    _registerController->submit({_usernameController->text(), _passwordController->text(),
                                 _confirmPasswordController->text(), _nameController->text(),
                                 _emailController->text(), _phoneController->text()});
}

QLineEdit* RegisterPage::fieldOf(RegistrationField field) const {
    switch (field) {
    case RegistrationField::Username:
        return _usernameController;
    case RegistrationField::Password:
        return _passwordController;
    case RegistrationField::ConfirmPassword:
        return _confirmPasswordController;
    case RegistrationField::Email:
        return _emailController;
    case RegistrationField::Phone:
        // Phone, and any value outside the listed cases, falls through to the phone field, so the
        // function always returns one of the page's fields.
        break;
    }
    return _phoneController;
}

void RegisterPage::showErrors(const RegistrationErrors& errors) {
    // The name field has no row because it is never checked; every listed field has its outline
    // and error line set on each call, so a field whose error went away is reset as well.
    const std::pair<RegistrationField, QLabel*> rows[] = {
        {RegistrationField::Username, _usernameErrorLabel},
        {RegistrationField::Email, _emailErrorLabel},
        {RegistrationField::Phone, _phoneErrorLabel},
        {RegistrationField::Password, _passwordErrorLabel},
        {RegistrationField::ConfirmPassword, _confirmPasswordErrorLabel},
    };
    for (const auto& [field, label] : rows) {
        const std::optional<QString>& error = errors.of(field);
        fieldOf(field)->setStyleSheet(fieldStyle(error.has_value()));
        label->setText(error.value_or(QString()));
        label->setVisible(error.has_value());
    }
}

void RegisterPage::showLoading(bool loading) {
    _registerButton->setLoading(loading, trKey(QStringLiteral("register")));
}

void RegisterPage::applyObscure() {
    const std::pair<QLineEdit*, std::pair<QAction*, bool>> rows[] = {
        {_passwordController, {_passwordEye, _obscurePassword}},
        {_confirmPasswordController, {_confirmPasswordEye, _obscureConfirmPassword}},
    };
    for (const auto& [edit, toggle] : rows) {
        const auto& [eye, hidden] = toggle;
        // Example: both flags start true, so both fields show bullets and both eyes read "show"
        // with the crossed-out icon; clicking the password eye flips only that field's flag, and
        // it then shows plain text with the open eye and "hide".
        edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        // The crossed-out eye while the text is hidden, the open eye while it shows.
        eye->setText(hidden ? QStringLiteral("show") : QStringLiteral("hide"));
        eye->setIcon(
            LineIcon::make(hidden ? QStringLiteral("eye_off") : QStringLiteral("eye"), QColor(0xFF8E8E93)));
    }
}

} // namespace lumaret
