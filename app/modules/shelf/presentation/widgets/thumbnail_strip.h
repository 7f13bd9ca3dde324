#pragma once

#include "modules/shelf/presentation/widgets/reader_page_badges.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace lumaret {

class ReaderThumbnail;

// The strip of page thumbnails along the bottom of the reading view, 120 high on white. A
// thumbnail is made only when it scrolls into view and dropped when it is far out of it, so a
// long book costs a handful of widgets; the strip never scrolls by itself. Each thumbnail shows the
// page image in a frame (red and 2 px wide for the page being read, else light grey and 1 px), the
// page number on a dark label and the page's badges; a tap asks for a jump to that page.
class ThumbnailStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 120;
    static constexpr int kItemWidth = 90;
    // Thumbnails kept on each side of the visible ones.
    static constexpr int kKeep = 4;

    // Makes the image widget of page index p (the reading page's page image at thumbnail size).
    using ImageFactory = std::function<QWidget*(int page)>;
    using Badges = std::function<QList<ReaderPageBadges::Kind>(int page)>;

    ThumbnailStrip(int pageCount, ImageFactory images, Badges badges, QWidget* parent = nullptr);

    void setReadingPage(int page);
    int readingPage() const { return _readingPage; }
    // Repaints the frames and badges of the thumbnails that exist.
    void refresh();
    // While held, thumbnails are made without their page images (frame, number and badges only), so
    // their decoding does not compete with the page being opened; releasing gives every thumbnail
    // that exists its image, and later ones get theirs as they are made.
    void holdImages() { _imagesHeld = true; }
    void releaseImages();
    bool imagesHeld() const { return _imagesHeld; }

    // The thumbnail of page index p while it exists, else null (for tests).
    ReaderThumbnail* thumbnail(int page) const { return _live.value(page); }
    int liveCount() const { return static_cast<int>(_live.size()); }
    int pageCount() const { return _pageCount; }
    QScrollArea* scrollArea() const { return _scroll; }
    // Scrolls so page index p is the first shown (for tests and the benchmark).
    void scrollToPage(int page);

signals:
    void pageTapped(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _populate();

    int _pageCount;
    ImageFactory _images;
    Badges _badges;
    int _readingPage = 0;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QHash<int, ReaderThumbnail*> _live;
    bool _imagesHeld = false;
};

// One thumbnail of the strip.
class ReaderThumbnail : public QWidget {
    Q_OBJECT
public:
    ReaderThumbnail(int page, QWidget* image, QWidget* parent);

    int page() const { return _page; }
    bool isCurrent() const { return _current; }
    const QList<ReaderPageBadges::Kind>& badges() const { return _badges; }
    void setState(bool current, QList<ReaderPageBadges::Kind> badges);
    QWidget* image() const { return _image; }
    // Puts the page image in, under the frame (for a thumbnail made without one).
    void setImage(QWidget* image);

signals:
    void tapped(int page);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ThumbnailDecor;
    int _page;
    QWidget* _image;
    QWidget* _decor;
    bool _current = false;
    bool _pressed = false;
    QList<ReaderPageBadges::Kind> _badges;
};

} // namespace lumaret
