#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lumaret {

class MainBottomNavigationBar;

// TEMPORARY: the main screens whose own pages are not built yet show their title and the bottom
// bar, so the bar's switching works end to end; the profile's stand-in also signs out.
class MainPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit MainPagePlaceholder(const QString& route, QWidget* parent = nullptr);

    MainBottomNavigationBar* bar() const { return _bar; }
    QPushButton* logoutButton() const { return _logout; }

private:
    void retranslate();

    QString _route;
    QLabel* _title = nullptr;
    QPushButton* _logout = nullptr;
    MainBottomNavigationBar* _bar = nullptr;
};

} // namespace lumaret
