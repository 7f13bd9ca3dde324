/*
 * Builds the bottom bar for one fixed route: itemsFor lists the items, build creates one checkable
 * tool button per item, and rebuild refreshes each button's text, icon, colour and checked state.
 * The constructor subscribes rebuild to the navigation controller's current index and, when a
 * localization controller is registered, to the language. Clicks reach tap, which turns the item
 * index into a page change or the order dialog, depending on the route. build and rebuild both
 * index _buttons by itemsFor(_route).
 */
#include "shared/widgets/main_bottom_navigation_bar.h"

#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "shared/widgets/line_icon.h"
#include "shared/widgets/navigation_controller.h"

#include "platform/navigation/snackbar_view.h"
#include "platform/registry/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace lumaret {

namespace {

const QString kDigitalShelf = QStringLiteral("/digital_shelf");
const QString kShelf = QStringLiteral("/shelf");
const QString kHome = QStringLiteral("/home");
const QString kProfile = QStringLiteral("/profile");

// The badge is a child of its button and sits outside any layout; resizeEvent places it.
QLabel* newBadge(QWidget* parent) {
    auto* badge = new QLabel(QStringLiteral("NEW"), parent);
    badge->setObjectName(QStringLiteral("newBadge"));
    QFont font = badge->font();
    font.setPixelSize(8);
    font.setBold(true);
    badge->setFont(font);
    // White on red accent, 4 of horizontal spacing.
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #ff5252; padding: 0 4px; border-radius: 4px; }"));
    // adjustSize gives the badge the size of its text, since no layout sizes it.
    badge->adjustSize();
    return badge;
}

} // namespace

std::vector<MainBottomNavigationBar::Item> MainBottomNavigationBar::itemsFor(const QString& route) {
    const Item home{QStringLiteral("home"), QStringLiteral("compass")};
    const Item digital{QStringLiteral("book_digital"), QStringLiteral("tablet"), true};
    const Item shelf{QStringLiteral("book_shelf"), QStringLiteral("book")};
    // The shelf routes show three items, the third being the claim item; every other route gets
    // four, ending with the profile.
    if (route == kDigitalShelf)
        return {home, digital, {QStringLiteral("claim_book_digital"), QStringLiteral("download")}};
    if (route == kShelf)
        return {home, shelf, {QStringLiteral("claim_book_shelf"), QStringLiteral("download")}};
    return {home, digital, shelf, {QStringLiteral("profile_title"), QStringLiteral("person")}};
}

int MainBottomNavigationBar::selectedItem(const QString& route, int currentIndex) {
    // On a shelf route, index 0 stays 0 and any other index marks the second item: currentIndex 2
    // gives 1.
    if (route == kDigitalShelf || route == kShelf)
        return currentIndex == 0 ? 0 : 1;
    // A screen that is none of the main routes (the store, the free books) is no item of the bar:
    // marking the main route visited last would tell the user they are there.
    if (route != kHome && route != kProfile)
        return -1;
    const int count = static_cast<int>(itemsFor(route).size());
    // On home or profile, an index out of range falls back to the first item: with four items, 5
    // or -1 gives 0.
    return currentIndex >= 0 && currentIndex < count ? currentIndex : 0;
}

MainBottomNavigationBar::MainBottomNavigationBar(const QString& route, QWidget* parent)
    : QWidget(parent), _route(route) {
    setObjectName(QStringLiteral("mainBottomNavigationBar"));
    // Snack bars and toasts stand above the bar, never over its items.
    SnackbarView::keepClear(this);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "lumaret--MainBottomNavigationBar { background: white; border-top: 1px solid #e0e0e0; }"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 4, 0, 4);
    _row->setSpacing(0);

    build();
    NavigationController::to().currentIndex.subscribe(this, [this](const int&) { rebuild(); });
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { rebuild(); });
    // This first rebuild sets the texts, icons and checked item, which build leaves unset.
    rebuild();
}

void MainBottomNavigationBar::build() {
    const std::vector<Item> items = itemsFor(_route);
    for (size_t i = 0; i < items.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(items[i].key);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setIconSize(QSize(24, 24));
        if (items[i].badge)
            newBadge(button);
        const int index = static_cast<int>(i);
        // Each lambda keeps its own copy of the index, so a click reports the item it came from.
        connect(button, &QToolButton::clicked, this, [this, index] { tap(index); });
        // Every item has the same width, whatever its label.
        _row->addWidget(button, 1);
        _buttons.push_back(button);
    }
}

void MainBottomNavigationBar::rebuild() {
    const std::vector<Item> items = itemsFor(_route);
    const int selected = selectedItem(_route, NavigationController::to().currentIndex.value());
    for (size_t i = 0; i < items.size(); ++i) {
        QToolButton* button = _buttons[i];
        const bool isSelected = static_cast<int>(i) == selected;
        // Selected and unselected items differ only in this colour, which both the icon and the
        // label use.
        const QColor colour = isSelected ? QColor(0xFF007AFF) : QColor(0xFF8E8E93);
        button->setChecked(isSelected);
        // The texts are looked up again on each rebuild, so a language change relabels the items.
        button->setText(trKey(items[i].key));
        button->setIcon(LineIcon::make(items[i].icon, colour));
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                .arg(colour.name()));
    }
}

void MainBottomNavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The badge sits at the top right of its item's icon.
    for (QToolButton* button : _buttons) {
        if (auto* badge = button->findChild<QLabel*>(QStringLiteral("newBadge")))
            badge->move(button->width() / 2 + 8, 2);
    }
}

int MainBottomNavigationBar::selectedIndex() const {
    for (size_t i = 0; i < _buttons.size(); ++i) {
        if (_buttons[i]->isChecked())
            return static_cast<int>(i);
    }
    // -1 when no button is checked, as on a route that selectedItem maps to -1.
    return -1;
}

void MainBottomNavigationBar::tap(int item) {
    NavigationController& navigation = NavigationController::to();
    // On the digital shelf the third item opens the order dialog; the others pass their index
    // straight through as the page.
    if (_route == kDigitalShelf) {
        if (item == 2)
            navigation.showOrderDialog();
        else
            navigation.changePage(item);
        return;
    }
    if (_route == kShelf) {
        // On the shelf, item 1 is the shelf itself and maps to page 2, and item 0 maps to page 0.
        if (item == 2)
            navigation.showOrderDialog();
        else if (item == 1)
            navigation.changePage(2);
        else if (item == 0)
            navigation.changePage(0);
        return;
    }
    // On any other route, the item index is the page index.
    navigation.changePage(item);
}

} // namespace lumaret
