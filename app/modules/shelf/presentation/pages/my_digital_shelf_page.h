#pragma once

#include "modules/shelf/presentation/widgets/shelf_page_base.h"

namespace lumaret {

// The digital-book shelf: the landscape-only books of the user's shelf as landscape covers; every one opens
// locked to landscape.
class MyDigitalShelfPage : public ShelfPageBase {
    Q_OBJECT
public:
    explicit MyDigitalShelfPage(QWidget* parent = nullptr);
};

} // namespace lumaret
