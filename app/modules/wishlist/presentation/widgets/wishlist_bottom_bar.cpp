/*
 * Builds a three-button bottom bar whose items lead to pages of NavigationController and mirror
 * its current page. A click goes through tap() and targetIndex() to changePage(). The controller's
 * currentIndex then changes, and refresh() maps it back through selectedItem() to one checked
 * button. Every button is repainted in the selected or unselected colour. Item order is shared by
 * kItems, targetIndex() and the three-pass loops, so all three must change together.
 */
#include "modules/wishlist/presentation/widgets/wishlist_bottom_bar.h"

#include "shared/widgets/line_icon.h"
#include "shared/widgets/navigation_controller.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lumaret {

namespace {

struct BarItem {
    const char* label;
    const char* icon;
};

constexpr BarItem kItems[] = {{"หน้าหลัก", "compass"}, {"ชั้นหนังสือ", "apps"}, {"ข้อมูลส่วนตัว", "person"}};

} // namespace

WishlistBottomBar::WishlistBottomBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wishlistBottomBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#wishlistBottomBar { background: white; border-top: 1px solid #e0e0e0; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    // The count of three matches kItems and the target table; _buttons ends up with one entry per
    // item, in kItems order.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(kItems[i].label));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setIconSize(QSize(24, 24));
        // i is captured by value, so each button taps its own item index.
        connect(button, &QToolButton::clicked, this, [this, i] { tap(i); });
        row->addWidget(button, 1);
        _buttons.push_back(button);
    }
    // Every later change of the current page re-runs refresh(); the direct call below covers the
    // page already shown when the bar is built.
    NavigationController::to().currentIndex.subscribe(this, [this](const int&) { refresh(); });
    refresh();
}

int WishlistBottomBar::targetIndex(int item) {
    // Example: item 1 leads to index 2 and item 2 to index 3; any item outside 0..2 gives -1,
    // which tap() ignores.
    static constexpr int targets[] = {0, 2, 3};
    return item >= 0 && item < 3 ? targets[item] : -1;
}

int WishlistBottomBar::selectedItem(int currentIndex) {
    // Indices 1 and 2 both select item 1; any index above 3 or below 0 leaves every button
    // unchecked.
    switch (currentIndex) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return -1;
    }
}

void WishlistBottomBar::tap(int item) {
    const int target = targetIndex(item);
    if (target >= 0)
        NavigationController::to().changePage(target);
}

// Returns the first checked button, which is -1 when the current page maps to no item.
int WishlistBottomBar::selectedIndex() const {
    for (size_t i = 0; i < _buttons.size(); ++i) {
        if (_buttons[i]->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

void WishlistBottomBar::refresh() {
    const int selected = selectedItem(NavigationController::to().currentIndex.value());
    for (int i = 0; i < 3; ++i) {
        const bool isSelected = i == selected;
        const QColor colour = isSelected ? QColor(0xFF007AFF) : QColor(0xFF8E8E93);
        QToolButton* button = _buttons[static_cast<size_t>(i)];
        // The checked state follows the navigation controller rather than the click itself.
        button->setChecked(isSelected);
        button->setIcon(LineIcon::make(QString::fromLatin1(kItems[i].icon), colour));
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                .arg(colour.name()));
    }
}

} // namespace lumaret
