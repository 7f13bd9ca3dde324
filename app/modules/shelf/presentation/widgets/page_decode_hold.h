#pragma once

#include <QObject>

namespace lumaret {

// Holds back the decoding of the page images that are not on screen while a book opens: the page
// being opened decodes and paints first, then the rest start. Page images made while it is held
// wait for release(); those made afterwards start at once.
class PageDecodeHold : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void hold() { _held = true; }
    // Lets every waiting image start; a second call does nothing.
    void release();
    bool isHeld() const { return _held; }

signals:
    void released();

private:
    bool _held = false;
};

} // namespace lumaret
