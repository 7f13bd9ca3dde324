#pragma once

#include <QJsonObject>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace lumaret {

class NetworkImageWidget;

// How a BookCard is shown.
struct BookCardOptions {
    bool isWide = false;             // the home page's window is wider than 600
    bool isHot = false;              // the "HOT" badge on the cover
    bool showBookmark = false;       // a bookmark outline on the cover
    bool isDigital = false;          // taps open the digital-book web site instead of the detail page
    std::optional<double> cardWidth; // absent: 180 when wide, else 140
    double coverAspectRatio = 0.72;  // cover width to height
};

// The store-style card of the home page: the cover with its badges, the title, the publisher and
// the sample button. A tap anywhere opens the book's detail page, or the digital-book web site for
// a digital card; the sample button does the same but only for a book with a code. The card
// fills the width it is given (a grid cell, or its card width in a strip); what does not fit
// below the cover is cut off.
class BookCard : public QWidget {
    Q_OBJECT
public:
    BookCard(QJsonObject book, BookCardOptions options, QWidget* parent = nullptr);

    // The width the card is built for.
    double cardWidth() const;
    // The cover is decoded at this width: the card width × 1.8, rounded.
    int coverDecodeWidth() const;
    QString title() const;
    QString publisher() const;
    QString code() const;
    QString coverUrl() const;
    const QJsonObject& book() const { return _book; }
    const BookCardOptions& options() const { return _options; }

    // What a tap on the card does.
    void open();
    // The record a list entry shows: its nested "q58t050" record when it has one, else the entry
    // itself; an entry that is not a map shows an empty record.
    static QJsonObject recordOf(const QJsonValue& entry);
    // Pushes the detail page of `book` without waiting for it: the one way the home screens open it.
    static void openDetailPage(const QJsonObject& book);

    NetworkImageWidget* cover() const { return _cover; }
    QLabel* hotBadge() const { return _hot; }
    QLabel* bookmark() const { return _bookmark; }
    QLabel* titleLabel() const { return _title; }
    QLabel* publisherLabel() const { return _publisher; }
    QPushButton* sampleButton() const { return _sample; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    // The card's white rounded shape with its shadow at `size`, shared by every card of that size.
    static QPixmap background(QSize size, qreal ratio);

    QJsonObject _book;
    BookCardOptions _options;
    NetworkImageWidget* _cover = nullptr;
    QLabel* _hot = nullptr;
    QLabel* _bookmark = nullptr;
    QLabel* _title = nullptr;
    QLabel* _publisher = nullptr;
    QPushButton* _sample = nullptr;
    bool _pressed = false;
};

} // namespace lumaret
