/*
 * Builds the password-reset screen on FormPage's card and keeps it in step with
 * ForgetPasswordController. The constructor lays out the logo, texts, e-mail field, a new-password
 * section and the confirm button, then subscribes to the controller's loading and step values and
 * to the UI language. The confirm button hands all three field texts to the controller's confirm
 * task. Which step runs is left to the controller; the page only shows or hides the new-password
 * section. One obscure flag drives both password fields and both eye actions.
 */
#include "modules/auth/presentation/pages/forget_password_page.h"

#include "core/constants/app_assets.h"
#include "core/constants/app_config.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/auth/presentation/controllers/forget_password_controller.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "shared/widgets/form_card.h"
#include "shared/widgets/line_icon.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// Looked up through AppAssets; when it yields a null pixmap the card shows a standard style icon
// instead.
const QString kLogo = QStringLiteral("assets/images/logo.png");

// Crops the source to a size by size square with corners of radius 12. KeepAspectRatioByExpanding
// makes the shorter side equal size, and the negative offset centres the overflow. For example, a
// 160x80 source at size 80 stays 160x80 and is drawn at x = (80 - 160) / 2 = -40, so only its
// middle 80 columns land inside the clip.
QPixmap roundedLogo(const QPixmap& source, int size) {
    const QPixmap scaled =
        source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap rounded(size, size);
    // Transparent fill, so the corners outside the rounded clip stay see-through.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 12, 12);
    painter.setClipPath(clip);
    painter.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return rounded;
}

} // namespace

ForgetPasswordPage::ForgetPasswordPage(QWidget* parent)
    : FormPage({.backBar = true, .cardSpacing = 12}, parent),
      _forgetPasswordController(&ForgetPasswordController::to()) {
    setObjectName(QStringLiteral("forgetPasswordPage"));
    appBar()->setStyleSheet(QStringLiteral("QFrame#appBar { background: white; }"));
    buildCard();

    // Loading and step changes from the controller are mirrored here for as long as the page
    // lives.
    _forgetPasswordController->isLoading.subscribe(this, [this](bool loading) { showLoading(loading); });
    _forgetPasswordController->isNewPasswordStep.subscribe(this, [this](bool step) { showStep(step); });
    if (LocalizationController* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    // Gives both eye actions their first icon and text, which passwordField leaves empty, and
    // hides both fields' text.
    applyObscure();
    // Starts from the controller's current step, so a page opened while the controller is already
    // on the new-password step shows that section.
    showStep(_forgetPasswordController->isNewPasswordStep.value());
    // Fills every text once, including the confirm caption through showLoading.
    retranslate();
}

QWidget* ForgetPasswordPage::create(const RouteSettings&) {
    return new ForgetPasswordPage();
}

void ForgetPasswordPage::bind() {
    Registry::instance().lazyPut<ForgetPasswordController>(
        [] { return std::make_unique<ForgetPasswordController>(); });
}

// Widgets are added top to bottom in card order. The new-password section sits between the e-mail
// field and the button, so hiding it closes the gap between them.
void ForgetPasswordPage::buildCard() {
    _logo = addLabel(QStringLiteral("logo"));
    _logo->setFixedSize(kLogoSize, kLogoSize);
    _logo->setAlignment(Qt::AlignCenter);
    const QPixmap image = AppAssets::pixmap(kLogo);
    _logo->setPixmap(
        image.isNull()
            ? style()->standardIcon(QStyle::SP_DialogResetButton).pixmap(kLogoSize / 2, kLogoSize / 2)
            : roundedLogo(image, kLogoSize));
    column()->setAlignment(_logo, Qt::AlignHCenter);

    _header = addTitle(QStringLiteral("header"), 6, true);
    _sectionTitle = addTitle(QStringLiteral("sectionTitle"), 2, true);
    _description = addNote(QStringLiteral("description"));

    _emailLabel = addLabel(QStringLiteral("emailLabel"));
    _emailController = addField(QStringLiteral("email"));
    _emailController->setPlaceholderText(AppConfig::resetEmailHint());

    // The section's children are parented to it, so setVisible on it hides its title, note and
    // both password fields together.
    column()->addWidget(buildNewPasswordSection(card()));

    _confirmButton = addSubmitButton(QStringLiteral("confirm"), kButtonHeight, kProgressSize, true);
    connect(_confirmButton, &QPushButton::clicked, this, &ForgetPasswordPage::submit);
}

QWidget* ForgetPasswordPage::buildNewPasswordSection(QWidget* parent) {
    _newPasswordSection = new QWidget(parent);
    _newPasswordSection->setObjectName(QStringLiteral("newPasswordSection"));
    auto* column = new QVBoxLayout(_newPasswordSection);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    _newPasswordHeader = new QLabel(_newPasswordSection);
    _newPasswordHeader->setWordWrap(true);
    styleAsTitle(_newPasswordHeader, 2);
    column->addWidget(_newPasswordHeader);
    _newPasswordSub = new QLabel(_newPasswordSection);
    styleAsNote(_newPasswordSub);
    column->addWidget(_newPasswordSub);
    _passwordLabel = new QLabel(_newPasswordSection);
    column->addWidget(_passwordLabel);
    _newPasswordController = passwordField(_newPasswordSection, QStringLiteral("newPassword"),
                                           QStringLiteral("Create a password"), &_newPasswordEye);
    column->addWidget(_newPasswordController);
    _confirmPasswordController = passwordField(_newPasswordSection, QStringLiteral("confirmPassword"),
                                               QStringLiteral("Confirm password"), &_confirmPasswordEye);
    column->addWidget(_confirmPasswordController);
    return _newPasswordSection;
}

QLineEdit* ForgetPasswordPage::passwordField(QWidget* parent, const QString& objectName, const QString& hint,
                                             QAction** eye) {
    // The eye action is added with an empty icon; applyObscure gives it its icon and text.
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    *eye = field->addAction(QIcon(), QLineEdit::TrailingPosition);
    // Either eye shows or hides both fields.
    connect(*eye, &QAction::triggered, this, &ForgetPasswordPage::toggleObscure);
    return field;
}

void ForgetPasswordPage::retranslate() {
    appBar()->setTitle(trKey(QStringLiteral("reset_password_header")));
    _header->setText(trKey(QStringLiteral("reset_password_header")));
    _sectionTitle->setText(trKey(QStringLiteral("forgot_password")));
    _description->setText(trKey(QStringLiteral("reset_description")));
    _emailLabel->setText(trKey(QStringLiteral("email_address_label")));
    _newPasswordHeader->setText(trKey(QStringLiteral("new_password_header")));
    _newPasswordSub->setText(trKey(QStringLiteral("new_password_sub")));
    _passwordLabel->setText(trKey(QStringLiteral("password_label")));
    // The confirm caption is set through showLoading, so it is called here to translate it in the
    // current loading state.
    showLoading(_forgetPasswordController->isLoading.value());
}

void ForgetPasswordPage::toggleObscure() {
    _obscurePassword = !_obscurePassword;
    applyObscure();
}

void ForgetPasswordPage::applyObscure() {
    const QLineEdit::EchoMode mode = _obscurePassword ? QLineEdit::Password : QLineEdit::Normal;
    // The crossed-out eye while the texts are hidden, the open eye while they show.
    const QIcon icon = LineIcon::make(_obscurePassword ? QStringLiteral("eye_off") : QStringLiteral("eye"),
                                      QColor(0xFF8E8E93));
    // The action text names what a tap will do: "show" while the texts are hidden.
    const QString label = _obscurePassword ? QStringLiteral("show") : QStringLiteral("hide");
    for (QLineEdit* field : {_newPasswordController, _confirmPasswordController})
        field->setEchoMode(mode);
    for (QAction* eye : {_newPasswordEye, _confirmPasswordEye}) {
        eye->setIcon(icon);
        eye->setText(label);
    }
}

void ForgetPasswordPage::showLoading(bool loading) {
    _emailController->setEnabled(!loading);
    // The button takes its caption together with the loading flag, which is why a language change
    // also goes through this call.
    _confirmButton->setLoading(loading, trKey(QStringLiteral("confirm_button")));
}

void ForgetPasswordPage::showStep(bool newPasswordStep) {
    _newPasswordSection->setVisible(newPasswordStep);
}

void ForgetPasswordPage::submit() {
    // Sends all three texts whichever step is shown; checking them and choosing between the e-mail
    // and new-password steps is left to the controller. The task is started and not awaited.
    fireAndForget(_forgetPasswordController->confirm(_emailController->text(), _newPasswordController->text(),
                                                     _confirmPasswordController->text()),
                  QStringLiteral("password reset"));
}

} // namespace lumaret
