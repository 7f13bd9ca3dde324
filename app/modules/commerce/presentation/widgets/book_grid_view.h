#pragma once

#include "modules/commerce/presentation/widgets/book_grid_cell.h"

#include <QList>
#include <QScrollArea>

#include <functional>

namespace lumaret {

// A scrolling grid of book cells whose column count and cell proportions follow the width the
// grid has. Cells are laid out by hand so a relayout costs one pass over them.
class BookGridView : public QScrollArea {
    Q_OBJECT
public:
    struct Layout {
        int columns = 2;
        double aspect = 0.65; // cell width to height
    };
    using LayoutRule = std::function<Layout(int width)>;

    BookGridView(LayoutRule rule, QWidget* parent = nullptr);

    // `wide` picks the cells' larger texts.
    void setItems(const QList<BookGridItem>& items, bool wide);
    // Adds cells at the end, keeping those shown.
    void appendItems(const QList<BookGridItem>& items, bool wide);
    const QList<BookGridCell*>& cells() const { return _cells; }
    Layout currentLayout() const;

signals:
    void itemTapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addCells(const QList<BookGridItem>& items, bool wide);
    void relayout();

    LayoutRule _rule;
    QWidget* _content = nullptr;
    QList<BookGridCell*> _cells;
};

} // namespace lumaret
