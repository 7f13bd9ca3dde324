#pragma once

#include <QWidget>

#include <vector>

class QToolButton;

namespace lumaret {

// The wishlist's own three-item bar: "หน้าหลัก" to "/home", "ชั้นหนังสือ" to "/shelf" and
// "ข้อมูลส่วนตัว" to "/profile", through NavigationController; the item of the controller's
// current screen is shown selected.
class WishlistBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit WishlistBottomBar(QWidget* parent = nullptr);

    // The NavigationController index each item leads to, left to right.
    static int targetIndex(int item);
    // The item shown selected while `currentIndex` is selected (-1: none).
    static int selectedItem(int currentIndex);

    void tap(int item);
    QToolButton* itemButton(int item) const { return _buttons.at(static_cast<size_t>(item)); }
    int selectedIndex() const;

private:
    void refresh();

    std::vector<QToolButton*> _buttons;
};

} // namespace lumaret
