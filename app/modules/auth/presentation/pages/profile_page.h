#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace lumaret {

class AuthRepository;
class MainBottomNavigationBar;
class ProfileController;
struct RouteSettings;

// The profile screen: the account card with the deletion button, this machine's device card,
// the application card and the logout button, under a bar with the language chip. A view of
// ProfileController; its texts follow the UI language.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(QWidget* parent = nullptr);

    // The "/profile" route's page factory and binder (the controller is made at the page's first
    // look-up, over the route's repository).
    static QWidget* create(const RouteSettings& route);
    static void bind(std::unique_ptr<AuthRepository> repository);

    // The name the card shows: the full name, else the display name.
    QString shownName() const;
    // The device rows' values as shown.
    QString deviceValue() const;
    QString osValue() const;
    QString modelValue() const;

    QPushButton* languageChip() const { return _language; }
    QLabel* avatar() const { return _avatar; }
    QLabel* nameLabel() const { return _name; }
    QLabel* emailLabel() const { return _email; }
    QPushButton* deleteButton() const { return _delete; }
    QPushButton* logoutButton() const { return _logout; }
    MainBottomNavigationBar* bar() const { return _bar; }

private:
    void refresh();
    void retranslate();
    QWidget* card(QWidget* parent);

    // The page may outlive its route's controller by a turn of the event loop (it is deleted
    // later); nothing runs on a controller that went.
    QPointer<ProfileController> _controller;
    QLabel* _title = nullptr;
    QPushButton* _language = nullptr;
    QLabel* _avatar = nullptr;
    QLabel* _name = nullptr;
    QLabel* _email = nullptr;
    QPushButton* _delete = nullptr;
    QLabel* _warning = nullptr;
    QLabel* _deviceHeading = nullptr;
    QLabel* _activeBadge = nullptr;
    QLabel* _deviceLabels[3] = {nullptr, nullptr, nullptr};
    QLabel* _deviceValues[3] = {nullptr, nullptr, nullptr};
    QLabel* _appHeading = nullptr;
    QLabel* _appVersionLabel = nullptr;
    QLabel* _appVersion = nullptr;
    QPushButton* _logout = nullptr;
    MainBottomNavigationBar* _bar = nullptr;
};

} // namespace lumaret
