#pragma once

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumaret {

// Which of the four main screens is selected, and the switch between them: a switch replaces the
// whole navigation stack with the screen's route, whose binding builds its controllers afresh.
class NavigationController : public QObject, public Controller {
    Q_OBJECT
public:
    // The registered instance; when none is registered, a new one is registered for the whole run.
    static NavigationController& to();

    // By index: the home page, the digital-book shelf, the e-book shelf, the profile.
    static const QStringList& routes();

    void onInit() override;

    // Does nothing when the index's screen is already shown, or the index is not one of routes().
    void changePage(int index);
    // Opens the claim-a-book dialog over the current screen.
    void showOrderDialog();

    Rx<int> currentIndex{0};
};

} // namespace lumaret
