/*
 * Builds the sign-in form: a header with the welcome text and a book picture, the user-name and
 * password fields, a link to the forgotten-password route and a loading login button. The login
 * controller's loading flag drives the button's look, and a click hands both texts to the
 * controller without waiting for the result. Texts are set by retranslate, which the form's owner
 * calls again when the language changes.
 */
#include "modules/auth/presentation/widgets/login_form.h"

#include "core/constants/app_assets.h"
#include "shared/widgets/line_icon.h"

#include "core/localization/tr_key.h"
#include "modules/auth/presentation/controllers/login_controller.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "shared/widgets/form_page.h"
#include "shared/widgets/loading_button.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumaret {

namespace {

const QString kBookIcon = QStringLiteral("assets/images/book_icon.png");

} // namespace

LoginForm::LoginForm(QWidget* parent) : QWidget(parent), _loginController(&LoginController::to()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    _welcome = new QLabel(this);
    _welcome->setObjectName(QStringLiteral("welcome"));
    QFont welcomeFont = _welcome->font();
    welcomeFont.setPointSize(welcomeFont.pointSize() + 6);
    welcomeFont.setBold(true);
    _welcome->setFont(welcomeFont);
    auto* icon = new QLabel(this);
    const QPixmap book = AppAssets::pixmap(kBookIcon);
    // A book picture that cannot be loaded leaves a null pixmap, so the style's standard icon is
    // drawn at 60 by 60 instead; a loaded one is scaled to 60 pixels high with its width following
    // its proportions.
    icon->setPixmap(book.isNull() ? style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(60, 60)
                                  : book.scaledToHeight(60, Qt::SmoothTransformation));
    header->addWidget(_welcome);
    header->addStretch();
    header->addWidget(icon);
    column->addLayout(header);

    _usernameController = new QLineEdit(this);
    _usernameController->setObjectName(QStringLiteral("username"));
    column->addWidget(_usernameController);

    _passwordController = new QLineEdit(this);
    _passwordController->setObjectName(QStringLiteral("password"));
    _passwordController->setEchoMode(QLineEdit::Password);
    // The action has no icon yet; applyObscure, run at the end of the constructor, gives it both
    // its icon and its text.
    _eye = _passwordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(_eye, &QAction::triggered, this, &LoginForm::toggleObscure);
    column->addWidget(_passwordController);

    _forgotButton = new QPushButton(this);
    _forgotButton->setObjectName(QStringLiteral("forgotPassword"));
    _forgotButton->setFlat(true);
    _forgotButton->setCursor(Qt::PointingHandCursor);
    connect(_forgotButton, &QPushButton::clicked, this,
            [] { NavigationService::current().toNamed(QStringLiteral("/forgot-password")); });
    column->addWidget(_forgotButton, 0, Qt::AlignLeft);

    _loginButton = new LoadingButton(55, 24, this);
    _loginButton->setObjectName(QStringLiteral("login"));
    _loginButton->setStyleSheet(FormPage::primaryButtonStyle());
    connect(_loginButton, &QPushButton::clicked, this, &LoginForm::submit);
    column->addWidget(_loginButton);

    _loginController->isLoading.subscribe(this, [this](bool loading) { showLoading(loading); });
    // Read once here as well as subscribed, so a form made while a login is already running shows
    // the spinner at once.
    showLoading(_loginController->isLoading.value());
    applyObscure();
    retranslate();
}

void LoginForm::retranslate() {
    _welcome->setText(trKey(QStringLiteral("welcome")));
    _usernameController->setPlaceholderText(trKey(QStringLiteral("username")));
    _passwordController->setPlaceholderText(trKey(QStringLiteral("password")));
    _forgotButton->setText(trKey(QStringLiteral("forgot_password")));
    // The button's label travels with its loading state, so a language change has to pass it
    // again.
    showLoading(_loginController->isLoading.value());
}

void LoginForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus goes to the user name on the first show only, so a later show does not pull focus out
    // of the password field.
    if (!_focusedOnce) {
        _focusedOnce = true;
        _usernameController->setFocus();
    }
}

void LoginForm::toggleObscure() {
    // Example: starting from true, one click makes the password plain text with the open eye and
    // the action text "hide"; a second click hides it again.
    _obscurePassword = !_obscurePassword;
    applyObscure();
}

void LoginForm::applyObscure() {
    _passwordController->setEchoMode(_obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
    // The crossed-out eye while the text is hidden, the open eye while it shows.
    _eye->setText(_obscurePassword ? QStringLiteral("show") : QStringLiteral("hide"));
    _eye->setIcon(LineIcon::make(_obscurePassword ? QStringLiteral("eye_off") : QStringLiteral("eye"),
                                 QColor(0xFF8E8E93)));
}

void LoginForm::showLoading(bool loading) {
    _loginButton->setLoading(loading, trKey(QStringLiteral("login")));
}

void LoginForm::submit() {
    // Sent exactly as typed: the service judges empty fields.
    fireAndForget(_loginController->login(_usernameController->text(), _passwordController->text()),
                  QStringLiteral("sign-in"));
}

} // namespace lumaret
