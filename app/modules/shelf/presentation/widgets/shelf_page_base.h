#pragma once

#include "modules/shelf/data/models/shelf_item.h"
#include "modules/shelf/presentation/widgets/shelf_layout.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace lumaret {

class MainBottomNavigationBar;
class ShelfController;
class ShelfRowsView;

// What the e-book shelf and the digital-book shelf share: the white bar with the title or the
// search box, the search and download actions, the wooden rows of the shelf list, the empty-shelf
// backdrop or the no-result message, the bottom bar, and the tap that opens the reader. A view of
// the registered ShelfController.
class ShelfPageBase : public QWidget {
    Q_OBJECT
public:
    ShelfLayout::Shelf shelf() const { return _shelf; }
    // The entries of filteredBooks this shelf shows, in their order.
    QList<ShelfItem> shelfList() const;
    // The tap flow of a tile: promote its cover, open the reader, reload the shelf after it closed.
    void openEntry(const ShelfItem& item);

    ShelfRowsView* rows() const { return _rows; }
    QLabel* titleLabel() const { return _title; }
    QLineEdit* searchField() const { return _searchField; }
    QWidget* searchBox() const { return _searchBox; }
    QToolButton* searchToggle() const { return _toggle; }
    QToolButton* clearButton() const { return _clear; }
    QToolButton* downloadButton() const { return _download; }
    // The layer over an empty list: the no-result message or the five-strip backdrop.
    QWidget* noResult() const { return _noResult; }
    QWidget* emptyBackdrop() const { return _emptyBackdrop; }
    QWidget* loadingIndicator() const { return _loading; }
    MainBottomNavigationBar* bar() const { return _bar; }

protected:
    ShelfPageBase(ShelfLayout::Shelf shelf, QString route, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> tapFlow(QPointer<ShelfPageBase> self, QJsonObject book, QString code,
                                 bool forceLandscape);
    void build();
    void refreshList();
    void refreshBar();
    void retranslate();
    void setTabAfterFrame();
    bool digital() const { return _shelf == ShelfLayout::Shelf::Digital; }

    ShelfLayout::Shelf _shelf;
    QString _route;
    // The page may outlive its route's controller by a turn of the event loop (it is deleted
    // later); nothing runs on a controller that went.
    QPointer<ShelfController> _controller;
    QLabel* _title = nullptr;
    QWidget* _searchBox = nullptr;
    QGraphicsOpacityEffect* _searchFade = nullptr;
    QLineEdit* _searchField = nullptr;
    QToolButton* _clear = nullptr;
    QToolButton* _toggle = nullptr;
    QToolButton* _download = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _listLayer = nullptr;
    ShelfRowsView* _rows = nullptr;
    QWidget* _noResult = nullptr;
    QLabel* _noResultText = nullptr;
    QWidget* _emptyBackdrop = nullptr;
    MainBottomNavigationBar* _bar = nullptr;
};

} // namespace lumaret
