#pragma once

#include <QObject>
#include <QPointer>
#include <QScrollBar>

namespace lumaret {

// The home page's scroll position as the shelf controller sees it: the page attaches the
// vertical scroll bar of its scroll area; the controller reads the offset and the extent, jumps
// back to the top and hears every move.
class ScrollController : public QObject {
    Q_OBJECT
public:
    ScrollController() = default;

    // Borrows the bar; a destroyed bar detaches itself.
    void attach(QScrollBar* bar);
    void detach();
    bool hasClients() const { return !_bar.isNull(); }
    int offset() const { return _bar ? _bar->value() : 0; }
    int maxScrollExtent() const { return _bar ? _bar->maximum() : 0; }
    void jumpTo(int offset);

signals:
    // The attached bar moved (or its range changed).
    void scrolled();

private:
    QPointer<QScrollBar> _bar;
    QMetaObject::Connection _valueConnection;
    QMetaObject::Connection _rangeConnection;
};

} // namespace lumaret
