#include "modules/auth/presentation/pages/register_page.h"

#include "shared/widgets/back_app_bar.h"
#include "shared/widgets/form_card.h"
#include "shared/widgets/line_icon.h"

#include "core/constants/app_config.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "core/utils/email_validator.h"
#include "modules/auth/presentation/controllers/login_controller.h"
#include "modules/auth/presentation/controllers/register_controller.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

const QString kNotice = QStringLiteral("แจ้งเตือน");

// Hidden text shows as "•" whatever the style's own character is; the outline turns red while the
// field has an error.
QString fieldStyle(bool hasError) {
    return QStringLiteral("QLineEdit { lineedit-password-character: 8226; border: 1px solid %1; "
                          "border-radius: 8px; padding: 8px; background: white; }")
        .arg(hasError ? QStringLiteral("#d32f2f") : QStringLiteral("#c4c4c4"));
}

void notify(const QString& message) {
    SnackbarOptions options;
    options.title = kNotice;
    options.message = message;
    options.position = SnackPosition::Bottom;
    NavigationService::instance().showSnackbar(options);
}

QLabel* fieldLabel(QWidget* parent, QVBoxLayout* column) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    column->addWidget(label);
    return label;
}

QLineEdit* field(QWidget* parent, QVBoxLayout* column, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setStyleSheet(fieldStyle(false));
    column->addWidget(edit);
    return edit;
}

QLabel* errorLine(QWidget* parent, QVBoxLayout* column, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: #d32f2f; font-size: 12px; }"));
    label->hide();
    column->addWidget(label);
    return label;
}

QString withOptional(const QString& key) {
    return trKey(key) + QLatin1Char(' ') + trKey(QStringLiteral("optional"));
}

bool isPhoneNumber(const QString& phone) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("0[0-9]{9}")));
    return pattern.match(phone).hasMatch();
}

} // namespace

RegisterPage::RegisterPage(QWidget* parent)
    : QWidget(parent), _registerController(&RegisterController::to()),
      _loginController(Registry::instance().tryFind<LoginController>()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _appBar = new BackAppBar(this);
    outer->addWidget(_appBar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);

    auto* content = new QWidget(scroll);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 16, 24, 24);
    auto* card = new FormCard(8, content);
    QVBoxLayout* column = card->column();

    _heading = new QLabel(card);
    _heading->setObjectName(QStringLiteral("heading"));
    QFont headingFont = _heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 8);
    headingFont.setBold(true);
    _heading->setFont(headingFont);
    column->addWidget(_heading);
    _subheading = new QLabel(card);
    _subheading->setObjectName(QStringLiteral("subheading"));
    _subheading->setWordWrap(true);
    _subheading->setStyleSheet(QStringLiteral("QLabel { color: grey; }"));
    column->addWidget(_subheading);
    column->addSpacing(12);

    _usernameLabel = fieldLabel(card, column);
    _usernameController = _usernameFocus = field(card, column, QStringLiteral("username"));
    _usernameErrorLabel = errorLine(card, column, QStringLiteral("usernameError"));

    _passwordLabel = fieldLabel(card, column);
    _passwordController = _passwordFocus = field(card, column, QStringLiteral("password"));
    _passwordEye = _passwordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(_passwordEye, &QAction::triggered, this, [this] {
        _obscurePassword = !_obscurePassword;
        applyObscure();
    });
    _passwordErrorLabel = errorLine(card, column, QStringLiteral("passwordError"));

    _confirmPasswordLabel = fieldLabel(card, column);
    _confirmPasswordController = _confirmPasswordFocus =
        field(card, column, QStringLiteral("confirmPassword"));
    _confirmPasswordEye = _confirmPasswordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(_confirmPasswordEye, &QAction::triggered, this, [this] {
        _obscureConfirmPassword = !_obscureConfirmPassword;
        applyObscure();
    });
    _confirmPasswordErrorLabel = errorLine(card, column, QStringLiteral("confirmPasswordError"));

    _nameLabel = fieldLabel(card, column);
    _nameController = _nameFocus = field(card, column, QStringLiteral("name"));

    _emailLabel = fieldLabel(card, column);
    _emailController = _emailFocus = field(card, column, QStringLiteral("email"));
    _emailErrorLabel = errorLine(card, column, QStringLiteral("emailError"));

    _phoneLabel = fieldLabel(card, column);
    _phoneController = _phoneFocus = field(card, column, QStringLiteral("phone"));
    _phoneErrorLabel = errorLine(card, column, QStringLiteral("phoneError"));

    column->addSpacing(12);
    _registerButton = new LoadingButton(55, 24, card);
    _registerButton->setObjectName(QStringLiteral("register"));
    _registerButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #1976d2; color: white; border-radius: 8px; }"
                       "QPushButton:disabled { background: #90b4e0; }"));
    connect(_registerButton, &QPushButton::clicked, this, &RegisterPage::submit);
    column->addWidget(_registerButton);

    page->addWidget(card);
    page->addStretch();
    scroll->setWidget(content);

    // Editing a checked field takes its error away; the name field has none.
    clearOnEdit(_usernameController, _usernameError);
    clearOnEdit(_emailController, _emailError);
    clearOnEdit(_phoneController, _phoneError);
    clearOnEdit(_passwordController, _passwordError);
    clearOnEdit(_confirmPasswordController, _confirmPasswordError);

    _registerController->isLoading.subscribe(this, [this](bool loading) { showLoading(loading); });
    if (LocalizationController* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    applyObscure();
    showErrors();
    retranslate();
}

QWidget* RegisterPage::create(const RouteSettings&) {
    return new RegisterPage();
}

void RegisterPage::bind() {
    Registry::instance().lazyPut<RegisterController>([] { return std::make_unique<RegisterController>(); });
}

void RegisterPage::retranslate() {
    _appBar->setTitle(trKey(QStringLiteral("register")));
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
    showLoading(_registerController && _registerController->isLoading.value());
}

void RegisterPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_focusedOnce) {
        _focusedOnce = true;
        _usernameFocus->setFocus();
    }
}

void RegisterPage::submit() {
    _usernameError.reset();
    _emailError.reset();
    _phoneError.reset();
    _passwordError.reset();
    _confirmPasswordError.reset();
    showErrors();

    const QString username = _usernameController->text();
    const QString password = _passwordController->text();
    const QString email = _emailController->text().trimmed();
    const QString phone = _phoneController->text();

    QStringList missing;
    QLineEdit* focus = nullptr;
    if (username.trimmed().isEmpty()) {
        missing << QStringLiteral("ผู้ใช้งาน");
        _usernameError = QStringLiteral("กรุณากรอกชื่อผู้ใช้งาน");
        focus = _usernameFocus;
    }
    // A password of blanks is a password: only its length and repetition are checked.
    if (password.isEmpty()) {
        missing << QStringLiteral("รหัสผ่าน");
        _passwordError = QStringLiteral("กรุณากรอกรหัสผ่าน");
        if (!focus)
            focus = _passwordFocus;
    }
    if (!missing.isEmpty()) {
        showErrors();
        focus->setFocus();
        notify(QStringLiteral("กรุณากรอกข้อมูลให้ครบ: ") + missing.join(QStringLiteral(", ")));
        return;
    }

    const auto fail = [this](std::optional<QString>& error, QLineEdit* target, const QString& text,
                             const QString& snack) {
        error = text;
        showErrors();
        target->setFocus();
        notify(snack);
    };
    if (!email.isEmpty() && !EmailValidator::isValid(email)) {
        fail(_emailError, _emailFocus, QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง"),
             QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง"));
        return;
    }
    const QString trimmedPhone = phone.trimmed();
    if (!trimmedPhone.isEmpty() && !isPhoneNumber(trimmedPhone)) {
        fail(_phoneError, _phoneFocus, QStringLiteral("เบอร์โทรศัพท์ไม่ถูกต้อง (ต้องมี 10 หลัก เริ่มต้นด้วย 0)"),
             QStringLiteral("เบอร์โทรศัพท์ไม่ถูกต้อง"));
        return;
    }
    if (password.size() < 6) {
        const QString tooShort = QStringLiteral("รหัสผ่านต้องมีความยาวอย่างน้อย 6 ตัวอักษร");
        fail(_passwordError, _passwordFocus, tooShort, tooShort);
        return;
    }
    if (_confirmPasswordController->text() != password) {
        fail(_confirmPasswordError, _confirmPasswordFocus, QStringLiteral("รหัสผ่านไม่ตรงกัน"),
             QStringLiteral("รหัสผ่านไม่ตรงกัน"));
        return;
    }

    const QString name = _nameController->text().trimmed();
    const QString fullName = name.isEmpty() ? username.trimmed() : name;
    const QString address =
        email.isEmpty() ? username.trimmed() + AppConfig::registrationMailSuffix() : email;
    fireAndForget(send(fullName, username, password, address, phone), QStringLiteral("registration"));
}

QCoro::Task<> RegisterPage::send(QString fullName, QString username, QString password, QString email,
                                 QString phone) {
    QPointer<RegisterPage> self(this);
    QPointer<RegisterController> controller = _registerController;
    if (!controller)
        co_return;
    std::optional<HttpResponse> answer;
    try {
        QCoro::Task<HttpResponse> registering =
            controller->registerUser(std::move(fullName), std::move(username), std::move(password),
                                     std::move(email), std::move(phone));
        answer = co_await std::move(registering);
    } catch (...) {
        // The controller has shown why; nothing more to do here.
        co_return;
    }
    // The controller goes with the route: without it the user has already left this screen.
    if (!self || !controller)
        co_return;

    QString message = QStringLiteral("Account created successfully");
    const QJsonValue body = answer->json();
    if (body.isObject()) {
        const QJsonObject created = body.toObject();
        if (created.contains(QStringLiteral("user_id")))
            message = QStringLiteral("ลงทะเบียนเรียบร้อย");
        else if (created.value(QStringLiteral("message")).isString())
            message = created.value(QStringLiteral("message")).toString();
    }
    SnackbarOptions options;
    options.title = QStringLiteral("Success");
    options.message = message;
    options.position = SnackPosition::Top;
    NavigationService::instance().showSnackbar(options);

    // The login screen below signs the new user in and opens the home page, or says why not.
    if (self->_loginController)
        fireAndForget(self->_loginController->login(self->_usernameController->text(),
                                                    self->_passwordController->text()),
                      QStringLiteral("sign-in after registration"));
}

void RegisterPage::showErrors() {
    const std::pair<QLineEdit*, std::pair<QLabel*, const std::optional<QString>*>> rows[] = {
        {_usernameController, {_usernameErrorLabel, &_usernameError}},
        {_emailController, {_emailErrorLabel, &_emailError}},
        {_phoneController, {_phoneErrorLabel, &_phoneError}},
        {_passwordController, {_passwordErrorLabel, &_passwordError}},
        {_confirmPasswordController, {_confirmPasswordErrorLabel, &_confirmPasswordError}},
    };
    for (const auto& [edit, line] : rows) {
        const auto& [label, error] = line;
        edit->setStyleSheet(fieldStyle(error->has_value()));
        label->setText(error->value_or(QString()));
        label->setVisible(error->has_value());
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
        edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        // The crossed-out eye while the text is hidden, the open eye while it shows.
        eye->setText(hidden ? QStringLiteral("show") : QStringLiteral("hide"));
        eye->setIcon(
            LineIcon::make(hidden ? QStringLiteral("eye_off") : QStringLiteral("eye"), QColor(0xFF8E8E93)));
    }
}

void RegisterPage::clearOnEdit(QLineEdit* edit, std::optional<QString>& error) {
    connect(edit, &QLineEdit::textEdited, this, [this, &error] {
        if (error) {
            error.reset();
            showErrors();
        }
    });
}

} // namespace lumaret
