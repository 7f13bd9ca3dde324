#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QToolButton;

namespace lumaret {

// The bar at the bottom of the main screens. Its items depend on the route it is shown on: the two
// shelves offer "claim a book" in place of the other shelf and the profile. It follows the selected
// index of NavigationController and the UI language.
class MainBottomNavigationBar : public QWidget {
    Q_OBJECT
public:
    // `route` is the route of the screen that shows the bar.
    explicit MainBottomNavigationBar(const QString& route, QWidget* parent = nullptr);

    struct Item {
        QString key;  // the localisation key of the label
        QString icon; // compass, tablet, download, book, person
        bool badge = false;
    };
    // The items shown on `route`, left to right.
    static std::vector<Item> itemsFor(const QString& route);
    // The item shown as selected on `route` while `currentIndex` is selected; -1 (none) on a
    // route that is none of the main ones.
    static int selectedItem(const QString& route, int currentIndex);

    // What tapping item i does on the bar's route.
    void tap(int item);

    int itemCount() const { return static_cast<int>(_buttons.size()); }
    QToolButton* itemButton(int item) const { return _buttons.at(static_cast<size_t>(item)); }
    int selectedIndex() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void rebuild();

    QString _route;
    QHBoxLayout* _row = nullptr;
    std::vector<QToolButton*> _buttons;
};

} // namespace lumaret
