#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <chrono>
#include <functional>

namespace lumaret {

// Makes the live widget of one page. The flip view calls it when the page becomes live (on top, or
// just beneath the top) and owns what it returns: the widget is deleted when the page stops being
// live, so a factory must be callable again and again. Pages that are not live exist only as their
// factory, which keeps a 1,000-page book at two page widgets.
using PageFactory = std::function<QWidget*()>;

// The settings of a page-flip view, as the reading page builds them.
struct PageFlipOptions {
    // Painted behind the pages; the reader passes transparent.
    QColor backgroundColor = Qt::transparent;
    // The pages in reading order (index 0 is the first page). The view never changes this list.
    QList<PageFactory> pages;
    // A full turn; a part of a turn takes the same part of it.
    std::chrono::milliseconds turnDuration{450};
    // The index on top when the view is set up or refreshed (clamped to the pages and the end page).
    int startIndex = 0;
    // The page after the last one (the reader's "finished" page); its index is pages.size().
    PageFactory endPage;
    // A forward drag turns the page when released at or below forwardCutoff + 0.15 of the page.
    double forwardCutoff = 0.8;
    // A backward drag returns the previous page at once when that page is at least this far back.
    double backwardCutoff = 0.1;
    // Called with the new top index after every turn made by nextPage/previousPage (and so by a
    // drag); never by goToPage.
    std::function<void(int index)> onPageFlipped;
};

} // namespace lumaret
