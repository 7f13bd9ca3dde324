#pragma once

#include "modules/shelf/presentation/widgets/shelf_page_base.h"

namespace lumaret {

// The e-book shelf: the user's e-books (the shelf entries that are not landscape-only) as covers on wooden
// rows.
class MyShelfPage : public ShelfPageBase {
    Q_OBJECT
public:
    explicit MyShelfPage(QWidget* parent = nullptr);
};

} // namespace lumaret
