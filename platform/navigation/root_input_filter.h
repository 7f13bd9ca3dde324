#pragma once

#include <QObject>

namespace lumaret {

class NavigationService;

// The input rules of the navigation's root window that no widget on the way may swallow, so it
// watches the whole application (NavigationService::attach installs it):
// - Escape, the Back key and the mouse's back button are one back request each, handed once to
//   NavigationService::requestBack; a key held down does not repeat it.
// - The second press of a double click is no new tap. Qt hands it to whatever lies under the
//   pointer by then (the card that took the place of the link the first click opened), and a
//   widget without a double-click rule of its own takes it for a press. It is dropped, except on
//   text fields, which select a word with it.
// Events of other windows (popups, menus, another root) are left alone.
class RootInputFilter : public QObject {
    Q_OBJECT
public:
    explicit RootInputFilter(NavigationService& navigation);

    static bool isBackKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inRootWindow(QObject* watched) const;

    NavigationService& _navigation;
};

} // namespace lumaret
