/*
 * Builds the sign-in screen: a language switch and the logo above FormPage's card, and inside the
 * card the LoginForm, a rich-text line whose link opens "/register", and the version label. The
 * constructor subscribes to the UI language. On each change, retranslate restyles the switch,
 * rebuilds the link line and passes the change on to the form. bind registers a factory for
 * LoginController over the repository the route provides.
 */
#include "modules/auth/presentation/pages/login_page.h"

#include "core/constants/app_assets.h"
#include "core/constants/app_config.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/auth/data/repositories/auth_repository.h"
#include "modules/auth/presentation/controllers/login_controller.h"
#include "modules/auth/presentation/widgets/login_form.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"
#include "shared/widgets/form_card.h"
#include "shared/widgets/line_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace lumaret {

namespace {

// The link's href. The click handler compares against this same constant, so the label and the
// handler cannot drift apart.
const QString kRegisterLink = QStringLiteral("register");
const QString kVersion = QStringLiteral("v2.5.2");

// The current language's button is filled blue; the other is flat grey text.
QString languageButtonStyle(bool highlighted) {
    return highlighted ? QStringLiteral("QPushButton { background: #1976d2; color: white; border-radius: "
                                        "6px; padding: 4px 12px; }")
                       : QStringLiteral("QPushButton { background: transparent; color: grey; border: none; "
                                        "padding: 4px 12px; }");
}

QWidget* logo(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    const QPixmap image = AppAssets::pixmap(AppConfig::currentLogo());
    if (!image.isNull()) {
        // An 80-pixel-high logo whose width follows the image's aspect ratio.
        label->setPixmap(image.scaledToHeight(80, Qt::SmoothTransformation));
    } else {
        // Without the image a blue apps grid stands in.
        label->setPixmap(LineIcon::make(QStringLiteral("apps"), QColor(0xFF1976D2), 60).pixmap(60, 60));
        // Keeps the placeholder row as tall as the image would be.
        label->setFixedHeight(80);
    }
    label->setObjectName(QStringLiteral("logo"));
    return label;
}

} // namespace

LoginPage::LoginPage(QWidget* parent) : FormPage({.cardSpacing = 12}, parent) {
    auto* switchRow = new QHBoxLayout();
    switchRow->addStretch();
    _thai = new QPushButton(QStringLiteral("ไทย"), this);
    _english = new QPushButton(QStringLiteral("ENG"), this);
    for (QPushButton* button : {_thai, _english})
        button->setCursor(Qt::PointingHandCursor);
    connect(_thai, &QPushButton::clicked, this, [this] { chooseLanguage(QStringLiteral("th")); });
    connect(_english, &QPushButton::clicked, this, [this] { chooseLanguage(QStringLiteral("en")); });
    switchRow->addWidget(_thai);
    switchRow->addWidget(_english);
    addAboveCard(switchRow);
    addAboveCard(logo(this));

    _form = new LoginForm(card());
    column()->addWidget(_form);
    _register = addLabel();
    _register->setAlignment(Qt::AlignCenter);
    _register->setTextFormat(Qt::RichText);
    // Only an href equal to kRegisterLink navigates; any other link is ignored.
    connect(_register, &QLabel::linkActivated, this, [](const QString& link) {
        if (link == kRegisterLink)
            NavigationService::current().toNamed(QStringLiteral("/register"));
    });
    QLabel* version = addLabel(QStringLiteral("version"));
    version->setText(kVersion);
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("QLabel { color: grey; font-size: 11px; }"));

    // Without a LocalizationController the texts are set once and never follow a language change.
    if (LocalizationController* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    retranslate();
}

QWidget* LoginPage::create(const RouteSettings&) {
    return new LoginPage();
}

void LoginPage::bind(std::unique_ptr<AuthRepository> repository) {
    // A lambda holding a unique_ptr would be move-only; the shared wrapper makes it copyable. The
    // repository is moved out on the factory's first call, and a null one is replaced by a default
    // AuthRepository.
    auto shared = std::make_shared<std::unique_ptr<AuthRepository>>(std::move(repository));
    Registry::instance().lazyPut<LoginController>([shared] {
        std::unique_ptr<AuthRepository> repo = std::move(*shared);
        if (!repo)
            repo = std::make_unique<AuthRepository>();
        return std::make_unique<LoginController>(std::move(repo));
    });
}

// Restyles the switch, then rebuilds the register line. Both translated parts are HTML-escaped
// before going into the rich text, so a translation holding < or & shows as typed.
void LoginPage::retranslate() {
    const LocalizationController* localization = Registry::instance().tryFind<LocalizationController>();
    // Thai is highlighted when no LocalizationController is registered or when its current code is
    // "th"; any other code highlights English.
    const bool thai = !localization || localization->currentLanguage.value() == QStringLiteral("th");
    _thai->setStyleSheet(languageButtonStyle(thai));
    _english->setStyleSheet(languageButtonStyle(!thai));
    // Only the second part reacts to a tap.
    _register->setText(
        QStringLiteral(
            "%1<a href=\"%2\" style=\"color:#1976d2; font-weight:bold; text-decoration:none;\">%3</a>")
            .arg(trKey(QStringLiteral("new_user")).toHtmlEscaped(), kRegisterLink,
                 trKey(QStringLiteral("register")).toHtmlEscaped()));
    // The form's own texts are refreshed through this call.
    _form->retranslate();
}

// Does nothing when no LocalizationController is registered. The buttons restyle only after the
// controller's language value changes, through the subscription.
void LoginPage::chooseLanguage(const QString& code) {
    // Choosing the current language again still goes through the change (and its save).
    if (LocalizationController* localization = Registry::instance().tryFind<LocalizationController>())
        fireAndForget(localization->changeLanguage(code), QStringLiteral("language switch"));
}

} // namespace lumaret
