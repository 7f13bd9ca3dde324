/*
 * Builds the screen for one main route: a large bold title centred above the bottom navigation bar
 * and, on "/profile" only, a sign-out button under the title. The texts come from localisation
 * keys and are set again whenever the registered LocalizationController's language changes.
 */
#include "shared/widgets/main_page_placeholder.h"

#include "core/auth_manager/auth_manager.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "shared/widgets/main_bottom_navigation_bar.h"

#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// Any route other than the three named, "/home" included, gets the "home" key.
QString titleKey(const QString& route) {
    if (route == QLatin1String("/digital_shelf"))
        return QStringLiteral("book_digital");
    if (route == QLatin1String("/shelf"))
        return QStringLiteral("book_shelf");
    if (route == QLatin1String("/profile"))
        return QStringLiteral("profile_title");
    return QStringLiteral("home");
}

} // namespace

MainPagePlaceholder::MainPagePlaceholder(const QString& route, QWidget* parent)
    : QWidget(parent), _route(route) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one after the title keep the title, and the button if there is one,
    // centred vertically above the bar.
    column->addStretch();
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("title"));
    _title->setAlignment(Qt::AlignCenter);
    QFont font = _title->font();
    font.setPointSize(font.pointSize() + 8);
    font.setBold(true);
    _title->setFont(font);
    column->addWidget(_title);
    if (route == QLatin1String("/profile")) {
        _logout = new QPushButton(this);
        _logout->setObjectName(QStringLiteral("logout"));
        _logout->setCursor(Qt::PointingHandCursor);
        connect(_logout, &QPushButton::clicked, this, [] {
            // With no AuthManager registered the click does nothing; otherwise the logout task is
            // started and not awaited.
            if (Registry::instance().isRegistered<AuthManager>())
                fireAndForget(registered<AuthManager>().logout(), QStringLiteral("logout"));
        });
        column->addSpacing(16);
        column->addWidget(_logout, 0, Qt::AlignCenter);
    }
    column->addStretch();
    _bar = new MainBottomNavigationBar(route, this);
    column->addWidget(_bar);

    // Without a LocalizationController the texts are set once, by the call below, and never
    // change.
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    // Runs after _title and _logout exist, since retranslate writes to both.
    retranslate();
}

void MainPagePlaceholder::retranslate() {
    _title->setText(trKey(titleKey(_route)));
    if (_logout)
        _logout->setText(trKey(QStringLiteral("logout")));
}

} // namespace lumaret
