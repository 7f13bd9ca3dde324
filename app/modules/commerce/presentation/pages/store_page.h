#pragma once

#include "modules/commerce/presentation/widgets/book_grid_view.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QWidget>

class QProgressBar;
class QStackedWidget;

namespace lumaret {

class StoreController;
class StoreSearchBar;

// The store screen: the search bar over the grid of the store's books, inside a body at most 1000
// wide, and the shared bottom bar. Reads and calls the registered StoreController only.
class StorePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBodyWidth = 1000;
    // The gap between the search bar and the grid, and the order check's bar laid in it.
    static constexpr int kBarGap = 12;
    static constexpr int kOrderCheckHeight = 4;

    explicit StorePage(QWidget* parent = nullptr);

    // The grid's columns and cell proportions for the width it has.
    static BookGridView::Layout gridLayout(int width);
    // Whether a price ("f21") shows the free badge: missing, a number equal to 0, or the text "0".
    static bool isFree(const QJsonValue& price);
    // What one cell shows for a store item.
    static BookGridItem gridItem(const QJsonObject& book);

    StoreSearchBar* searchBar() const { return _searchBar; }
    BookGridView* grid() const { return _grid; }
    bool isShowingProgress() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOrderCheck();
    void showBooks();
    void showLoading();
    // A thin running bar under the search bar and the QR button shut while a scanned order is checked.
    void showOrderCheck();
    bool isWide() const;

    StoreController& _controller;
    QWidget* _body = nullptr;
    StoreSearchBar* _searchBar = nullptr;
    QStackedWidget* _listArea = nullptr;
    QProgressBar* _progress = nullptr;
    QProgressBar* _orderCheck = nullptr;
    BookGridView* _grid = nullptr;
    bool _shownWide = false;
};

} // namespace lumaret
