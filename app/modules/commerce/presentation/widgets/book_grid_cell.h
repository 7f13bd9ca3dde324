#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

namespace lumaret {

class NetworkImageWidget;

// What one cell of the store's and the free list's grids shows.
struct BookGridItem {
    QString title;
    QString author;
    QUrl coverUrl;
    bool free = false;
};

// One grid cell: the cover filling the upper part with the free badge on its top right corner,
// then the title (bold, one line, cut with an ellipsis) and the author. Texts are plain text.
class BookGridCell : public QWidget {
    Q_OBJECT
public:
    BookGridCell(const BookGridItem& item, bool wide, QWidget* parent = nullptr);

    const BookGridItem& item() const { return _item; }
    bool hasFreeBadge() const;
    QWidget* freeBadge() const { return _badge; }
    NetworkImageWidget* cover() const { return _cover; }

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BookGridItem _item;
    bool _wide;
    NetworkImageWidget* _cover = nullptr;
    QWidget* _badge = nullptr;
    int _titleHeight = 0;
    int _authorHeight = 0;
};

} // namespace lumaret
