#include "platform/navigation/root_input_filter.h"

#include "platform/navigation/navigation_service.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace lumaret {

namespace {

// Text fields and their viewports: a double click there selects a word.
bool editsText(QObject* watched) {
    for (auto* widget = qobject_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
            return true;
        if (widget->isWindow())
            break;
    }
    return false;
}

} // namespace

RootInputFilter::RootInputFilter(NavigationService& navigation)
    : QObject(&navigation), _navigation(navigation) {}

bool RootInputFilter::isBackKey(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_Back;
}

bool RootInputFilter::inRootWindow(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* root = _navigation.root();
    return widget && root && widget->window() == root->window();
}

bool RootInputFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isBackKey(key->key()) || !inRootWindow(watched))
            return false;
        // Taken here, the event never travels up to the page's parents: one request per press.
        if (!key->isAutoRepeat())
            _navigation.requestBack();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!inRootWindow(watched))
            return false;
        if (mouse->button() == Qt::BackButton) {
            // Two quick presses of the back button are two requests, the second one arriving as a
            // double click.
            _navigation.requestBack();
            return true;
        }
        return event->type() == QEvent::MouseButtonDblClick && !editsText(watched);
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The release of the back button belongs to the request its press made.
        return mouse->button() == Qt::BackButton && inRootWindow(watched);
    }
    default:
        return false;
    }
}

} // namespace lumaret
