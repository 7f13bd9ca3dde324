/*
 * Shows the e-book shelf by handing ShelfPageBase the EBooks shelf and "/shelf".
 */
#include "modules/shelf/presentation/pages/my_shelf_page.h"

namespace lumaret {

MyShelfPage::MyShelfPage(QWidget* parent)
    : ShelfPageBase(ShelfLayout::Shelf::EBooks, QStringLiteral("/shelf"), parent) {
    setObjectName(QStringLiteral("MyShelfPage"));
}

} // namespace lumaret
