#pragma once

#include <QObject>
#include <QSet>

namespace lumaret {

// Holds back the decoding of the page images that are not on screen while a book opens: the page
// being opened decodes and paints first, then the rest start. Page images made while it is held
// wait for release(); those made afterwards start at once. The page being read is never held:
// a jump made while the book opens lets that page's images start at once (releasePage), the
// others still wait.
class PageDecodeHold : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void hold() { _held = true; }
    // Lets every waiting image start; a second call does nothing.
    void release();
    // Lets the images of page index `page` start now, and those made later start at once, while
    // the hold lasts for the other pages.
    void releasePage(int page);
    bool isHeld() const { return _held; }
    bool isHeldFor(int page) const { return _held && !_releasedPages.contains(page); }

signals:
    void released();
    void pageReleased(int page);

private:
    bool _held = false;
    QSet<int> _releasedPages;
};

} // namespace lumaret
