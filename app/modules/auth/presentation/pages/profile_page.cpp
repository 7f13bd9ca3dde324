/*
 * Builds the profile tab: an app bar with a language chip, a scrolling column of account, device
 * and application cards plus a logout button, and the main bottom navigation bar. The texts come
 * from ProfileController's user name, full name, e-mail and device map. Any change of these calls
 * refresh, which redraws every value line. A language change calls retranslate, which resets the
 * fixed labels and ends in refresh. Account deletion and logout both go through a confirmation
 * dialog and start their task only on confirm. bind registers a factory for ProfileController over
 * the route's repository.
 */
#include "modules/auth/presentation/pages/profile_page.h"

#include "core/auth_manager/auth_manager.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/auth/data/repositories/auth_repository.h"
#include "modules/auth/presentation/controllers/profile_controller.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "shared/widgets/custom_dialog.h"
#include "shared/widgets/main_bottom_navigation_bar.h"
#include "shared/widgets/navigation_controller.h"

#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// Shown for a missing or empty device entry, and when there is no controller.
const QString kNotAvailable = QStringLiteral("N/A");
const QString kAppVersion = QStringLiteral("2.5.2 ");
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kRedAccent(0xFF, 0x52, 0x52);

// Plain text, so names and device values from the controller are never read as rich text. The
// object name is set only when one is given.
QLabel* plain(QWidget* parent, const QString& name = {}) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// 16-pixel bold; the app bar title raises it to 20.
QLabel* heading(QWidget* parent) {
    QLabel* label = plain(parent);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// One red for the icon, the text and the border; %1 is filled twice with the same colour name.
QPushButton* outlinedRed(const QString& icon, QWidget* parent) {
    auto* button = new QPushButton(ShelfIcons::make(icon, kRed, 18), QString(), parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 8px; "
                                         "padding: 6px 14px; background: white; }")
                              .arg(kRed.name()));
    return button;
}

// Missing keys and empty values both come back as an empty string, which the callers turn into
// kNotAvailable.
QString entry(const QMap<QString, QString>& info, const QString& key) {
    const QString value = info.value(key);
    return value.isEmpty() ? QString() : value;
}

} // namespace

ProfilePage::ProfilePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profilePage"));
    // Registered before the bottom navigation bar is built, and only when absent, so an existing
    // instance is kept.
    if (!Registry::instance().isRegistered<NavigationController>())
        Registry::instance().put(std::make_unique<NavigationController>());
    _controller = &ProfileController::to();
    setAutoFillBackground(true);
    // The page background matches the scroll content's #F5F6FA, so no seam shows around the cards.
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xFA));
    setPalette(shade);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("profileBar"));
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setStyleSheet(
        QStringLiteral("#profileBar { background: white; border-bottom: 1px solid #E0E0E0; }"));
    appBar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(16, 0, 16, 0);
    _title = heading(appBar);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(20);
    _title->setFont(titleFont);
    barRow->addWidget(_title, 1);
    _language = new QPushButton(appBar);
    _language->setObjectName(QStringLiteral("languageChip"));
    _language->setCursor(Qt::PointingHandCursor);
    _language->setIcon(ShelfIcons::make(QStringLiteral("language"), QColor(0x15, 0x65, 0xC0), 18));
    _language->setStyleSheet(
        QStringLiteral("QPushButton { background: #E3F2FD; color: #1565C0; border: none; "
                       "border-radius: 14px; padding: 4px 12px; font-weight: bold; }"));
    // Toggles between the two codes: "th" goes to "en", and any other code goes to "th". The
    // chip's text changes later, when retranslate runs on the language subscription.
    connect(_language, &QPushButton::clicked, this, [] {
        if (auto* localization = Registry::instance().tryFind<LocalizationController>()) {
            const QString next = localization->currentLanguage.value() == QLatin1String("th")
                                     ? QStringLiteral("en")
                                     : QStringLiteral("th");
            fireAndForget(localization->changeLanguage(next), QStringLiteral("language switch"));
        }
    });
    barRow->addWidget(_language);
    column->addWidget(appBar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the content follows the viewport's width and the cards stretch across it.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent; setWidget below hands it to the scroll area.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("profileContent"));
    content->setStyleSheet(QStringLiteral("#profileContent { background: #F5F6FA; }"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 24);
    body->setSpacing(16);

    // The account card.
    QWidget* account = card(content);
    auto* accountRow = new QHBoxLayout(account);
    accountRow->setContentsMargins(20, 20, 20, 20);
    accountRow->setSpacing(16);
    _avatar = plain(account, QStringLiteral("avatar"));
    _avatar->setFixedSize(80, 80);
    _avatar->setAlignment(Qt::AlignCenter);
    // 80 by 80 with a 40-pixel radius draws a circle behind the initial.
    _avatar->setStyleSheet(QStringLiteral("QLabel { background: #1565C0; color: white; border-radius: 40px; "
                                          "font-size: 32px; font-weight: bold; }"));
    accountRow->addWidget(_avatar, 0, Qt::AlignTop);
    auto* accountTexts = new QVBoxLayout();
    accountTexts->setSpacing(6);
    _name = plain(account, QStringLiteral("name"));
    _name->setWordWrap(true);
    QFont nameFont = _name->font();
    nameFont.setPixelSize(16);
    nameFont.setBold(true);
    _name->setFont(nameFont);
    _email = plain(account, QStringLiteral("email"));
    _email->setWordWrap(true);
    _email->setStyleSheet(QStringLiteral("QLabel { color: #616161; }"));
    _delete = outlinedRed(QStringLiteral("delete"), account);
    _delete->setObjectName(QStringLiteral("deleteAccount"));
    connect(_delete, &QPushButton::clicked, this, [this] {
        CustomDialogOptions options;
        options.cancelText = trKey(QStringLiteral("cancel"));
        // Guarded pointer: if the controller is destroyed before the user confirms, the confirm
        // callback starts nothing.
        QPointer<ProfileController> controller(_controller);
        CustomDialog::showConfirmDialog(
            trKey(QStringLiteral("delete_account")), ShelfIcons::make(QStringLiteral("delete"), kRed, 48),
            kRed, trKey(QStringLiteral("delete_account_confirm_content")),
            [controller] {
                if (controller)
                    fireAndForget(controller->deleteUserAccount(), QStringLiteral("account deletion"));
            },
            trKey(QStringLiteral("delete_account_confirm_title")), options);
    });
    _warning = plain(account, QStringLiteral("deleteWarning"));
    _warning->setWordWrap(true);
    _warning->setStyleSheet(QStringLiteral("QLabel { color: #9E9E9E; font-size: 10px; }"));
    accountTexts->addWidget(_name);
    accountTexts->addWidget(_email);
    accountTexts->addSpacing(4);
    accountTexts->addWidget(_delete, 0, Qt::AlignLeft);
    accountTexts->addWidget(_warning);
    accountRow->addLayout(accountTexts, 1);
    body->addWidget(account);

    // The device card.
    QWidget* device = card(content);
    auto* deviceColumn = new QVBoxLayout(device);
    deviceColumn->setContentsMargins(20, 16, 20, 16);
    deviceColumn->setSpacing(12);
    auto* deviceTop = new QHBoxLayout();
    _deviceHeading = heading(device);
    deviceTop->addWidget(_deviceHeading);
    _activeBadge = plain(device, QStringLiteral("activeBadge"));
    _activeBadge->setStyleSheet(
        QStringLiteral("QLabel { background: #E8F5E9; color: #2E7D32; border-radius: 8px; "
                       "padding: 2px 8px; font-size: 11px; }"));
    deviceTop->addWidget(_activeBadge);
    deviceTop->addStretch();
    deviceColumn->addLayout(deviceTop);
    // Row order is fixed: 0 device, 1 OS, 2 model. retranslate sets the labels and refresh sets
    // the values by these same indices.
    const QString icons[3] = {QStringLiteral("phone"), QStringLiteral("info"), QStringLiteral("chip")};
    for (int row = 0; row < 3; ++row) {
        auto* line = new QHBoxLayout();
        line->setSpacing(12);
        auto* icon = new QLabel(device);
        icon->setPixmap(ShelfIcons::make(icons[row], QColor(0x15, 0x65, 0xC0), 22).pixmap(22, 22));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        _deviceLabels[row] = plain(device);
        _deviceLabels[row]->setStyleSheet(QStringLiteral("QLabel { color: #9E9E9E; font-size: 11px; }"));
        // The object names deviceValue0 to deviceValue2 follow the row index.
        _deviceValues[row] = plain(device, QStringLiteral("deviceValue%1").arg(row));
        QFont valueFont = _deviceValues[row]->font();
        valueFont.setBold(true);
        _deviceValues[row]->setFont(valueFont);
        texts->addWidget(_deviceLabels[row]);
        texts->addWidget(_deviceValues[row]);
        line->addLayout(texts, 1);
        deviceColumn->addLayout(line);
    }
    body->addWidget(device);

    // The application card.
    QWidget* app = card(content);
    auto* appColumn = new QVBoxLayout(app);
    appColumn->setContentsMargins(20, 16, 20, 16);
    appColumn->setSpacing(12);
    _appHeading = heading(app);
    appColumn->addWidget(_appHeading);
    auto* versionRow = new QHBoxLayout();
    auto* bookIcon = new QLabel(app);
    bookIcon->setPixmap(
        ShelfIcons::make(QStringLiteral("book"), QColor(0x15, 0x65, 0xC0), 22).pixmap(22, 22));
    versionRow->addWidget(bookIcon);
    _appVersionLabel = plain(app);
    versionRow->addWidget(_appVersionLabel, 1);
    _appVersion = plain(app, QStringLiteral("appVersion"));
    // Set once; the version is not part of retranslate or refresh.
    _appVersion->setText(kAppVersion);
    _appVersion->setStyleSheet(QStringLiteral("QLabel { color: #616161; }"));
    versionRow->addWidget(_appVersion);
    appColumn->addLayout(versionRow);
    body->addWidget(app);

    _logout = outlinedRed(QStringLiteral("logout"), content);
    _logout->setObjectName(QStringLiteral("logout"));
    _logout->setMinimumHeight(48);
    connect(_logout, &QPushButton::clicked, this, [] {
        CustomDialogOptions options;
        options.cancelText = trKey(QStringLiteral("no"));
        CustomDialog::showConfirmDialog(
            trKey(QStringLiteral("Confirm")), ShelfIcons::make(QStringLiteral("logout"), kRedAccent, 48),
            kRedAccent, trKey(QStringLiteral("logout_confirm_content")),
            [] {
                // AuthManager is looked up at confirm time; without one, confirming does nothing.
                if (auto* auth = Registry::instance().tryFind<AuthManager>())
                    fireAndForget(auth->logout(), QStringLiteral("logout"));
            },
            trKey(QStringLiteral("logout_confirm_title")), options);
    });
    body->addWidget(_logout);
    body->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // The bar is given this page's route, "/profile".
    _bar = new MainBottomNavigationBar(QStringLiteral("/profile"), this);
    column->addWidget(_bar);

    // Any change of the three texts or of the device map redraws every value line.
    for (Rx<QString>* value : {&_controller->userName, &_controller->email, &_controller->fullName})
        value->subscribe(this, [this](const QString&) { refresh(); });
    _controller->deviceInfo.subscribe(this, [this](const QMap<QString, QString>&) { refresh(); });
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    // Fills the fixed labels once at start and, through refresh, the values.
    retranslate();
}

QWidget* ProfilePage::create(const RouteSettings&) {
    return new ProfilePage();
}

void ProfilePage::bind(std::unique_ptr<AuthRepository> repository) {
    // A lambda holding a unique_ptr would be move-only; the shared wrapper makes it copyable. The
    // factory moves the repository out into the controller.
    auto shared = std::make_shared<std::unique_ptr<AuthRepository>>(std::move(repository));
    Registry::instance().lazyPut<ProfileController>(
        [shared] { return std::make_unique<ProfileController>(std::move(*shared)); });
}

// Each card gets the same object name and its own id-selector style sheet: white with 16-pixel
// corners.
QWidget* ProfilePage::card(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("profileCard"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#profileCard { background: white; border-radius: 16px; }"));
    return box;
}

// The full name when set, else the user name. For example, an empty full name with user name
// "reader" gives "reader".
QString ProfilePage::shownName() const {
    if (!_controller)
        return {};
    const QString full = _controller->fullName.value();
    return full.isEmpty() ? _controller->userName.value() : full;
}

// The device row shows the "model" entry alone.
QString ProfilePage::deviceValue() const {
    if (!_controller)
        return kNotAvailable;
    const QString model = entry(_controller->deviceInfo.value(), QStringLiteral("model"));
    return model.isEmpty() ? kNotAvailable : model;
}

// Each part falls back to N/A on its own. An os entry "Linux" with no os_version gives "Linux
// N/A"; with neither entry the row reads "N/A N/A".
QString ProfilePage::osValue() const {
    if (!_controller)
        return kNotAvailable;
    const auto& info = _controller->deviceInfo.value();
    QString os = entry(info, QStringLiteral("os"));
    QString version = entry(info, QStringLiteral("os_version"));
    return (os.isEmpty() ? kNotAvailable : os) + QLatin1Char(' ') +
           (version.isEmpty() ? kNotAvailable : version);
}

// Prefers the "machine" entry and falls back to "model", so without a machine entry the device and
// model rows show the same text.
QString ProfilePage::modelValue() const {
    if (!_controller)
        return kNotAvailable;
    const auto& info = _controller->deviceInfo.value();
    QString machine = entry(info, QStringLiteral("machine"));
    if (machine.isEmpty())
        machine = entry(info, QStringLiteral("model"));
    return machine.isEmpty() ? kNotAvailable : machine;
}

void ProfilePage::refresh() {
    if (!_controller)
        return;
    const QString name = shownName();
    // The avatar shows the name's first character uppercased, so "reader" gives "R"; it shows "U"
    // when there is no name.
    _avatar->setText(name.isEmpty() ? QStringLiteral("U") : name.left(1).toUpper());
    // The name goes in as the translation's argument and the e-mail follows a translated prefix,
    // so both lines depend on the language as well as on the data.
    _name->setText(trKey(QStringLiteral("customer_name"), {name}));
    _email->setText(trKey(QStringLiteral("email_address")) + QStringLiteral(": ") +
                    _controller->email.value());
    _deviceValues[0]->setText(deviceValue());
    _deviceValues[1]->setText(osValue());
    _deviceValues[2]->setText(modelValue());
}

void ProfilePage::retranslate() {
    const auto* localization = Registry::instance().tryFind<LocalizationController>();
    // With no LocalizationController the chip reads "TH"; otherwise it shows the current code
    // uppercased, so "en" gives "EN".
    const QString code = localization ? localization->currentLanguage.value() : QStringLiteral("th");
    _language->setText(code.toUpper());
    _title->setText(trKey(QStringLiteral("profile_title")));
    _delete->setText(trKey(QStringLiteral("delete_account")));
    _warning->setText(trKey(QStringLiteral("delete_account_warning")));
    _deviceHeading->setText(trKey(QStringLiteral("my_device")));
    _activeBadge->setText(trKey(QStringLiteral("active_status")));
    _deviceLabels[0]->setText(trKey(QStringLiteral("device")));
    _deviceLabels[1]->setText(trKey(QStringLiteral("os")));
    _deviceLabels[2]->setText(trKey(QStringLiteral("model")));
    _appHeading->setText(trKey(QStringLiteral("app_info")));
    _appVersionLabel->setText(trKey(QStringLiteral("app_version")));
    _logout->setText(trKey(QStringLiteral("logout")));
    // The value lines carry translated parts too, so they are rebuilt after the labels.
    refresh();
}

} // namespace lumaret
