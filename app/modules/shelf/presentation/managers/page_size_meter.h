#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace lumaret {

class BookReaderController;

// Measures the proportions (width / height) of the page images near the page being read into the
// controller's pageAspectRatios, for the media areas laid over the pages. A page whose image is in
// the book cache is measured from the file's header; any other page from the server image, through
// the same load (and decode size) that shows it, so nothing is fetched twice. A failed measurement
// stores nothing and is tried again the next time the page is near.
class PageSizeMeter : public QObject {
public:
    // Borrows the controller (the reading page owns both). basePath answers the cache's base path
    // (empty while unknown).
    PageSizeMeter(BookReaderController& controller, std::function<QString()> basePath, bool lowEnd,
                  QObject* parent = nullptr);

    // Every page from page − 2 to page + 2 inside the book.
    void measureNear(int page);
    // Nothing when the page is measured already or 3 or more pages away from the page being read.
    void measure(const QString& url, int page);

private:
    void _store(int page, double ratio);

    BookReaderController& _controller;
    std::function<QString()> _basePath;
    bool _lowEnd;
    QSet<int> _inFlight;
};

} // namespace lumaret
