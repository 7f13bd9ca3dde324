#pragma once

#include "modules/commerce/presentation/widgets/book_grid_view.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace lumaret {

class FreeBookController;
class StoreSearchBar;

// The free-book list: the search bar over the grid of free books, which loads further pages as it
// scrolls, and the shared bottom bar. Reads and calls the registered FreeBookController only.
class VideoPage : public QWidget {
    Q_OBJECT
public:
    explicit VideoPage(QWidget* parent = nullptr);

    static BookGridView::Layout gridLayout(int width);
    // Missing, a number equal to 0, or a text that is "0" or empty once trimmed.
    static bool isFree(const QJsonValue& price);
    static BookGridItem gridItem(const QJsonObject& book);
    // Pushes the book's detail page with the EPUB controller registered for as long as it is open
    // (one already registered is kept and the new one dropped).
    static void openFreeBook(const QJsonObject& book);

    StoreSearchBar* searchBar() const { return _searchBar; }
    BookGridView* grid() const { return _grid; }
    // Shown while the last further page failed: scrolling on at the end asks for it again.
    QLabel* furtherPageFailedText() const { return _furtherPageFailed; }
    // 0 progress, 1 the empty text, 2 the grid.
    int listState() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBooks();
    void showFurtherPageState();
    void showState();
    bool isWide() const;

    FreeBookController& _controller;
    StoreSearchBar* _searchBar = nullptr;
    QStackedWidget* _listArea = nullptr;
    BookGridView* _grid = nullptr;
    QLabel* _furtherPageFailed = nullptr;
    QJsonArray _shown;
    bool _shownWide = false;
};

} // namespace lumaret
