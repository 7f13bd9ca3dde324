/*
 * Shows the digital shelf by handing ShelfPageBase the Digital shelf and the "/digital_shelf"
 * route.
 */
#include "modules/shelf/presentation/pages/my_digital_shelf_page.h"

namespace lumaret {

MyDigitalShelfPage::MyDigitalShelfPage(QWidget* parent)
    : ShelfPageBase(ShelfLayout::Shelf::Digital, QStringLiteral("/digital_shelf"), parent) {
    setObjectName(QStringLiteral("MyDigitalShelfPage"));
}

} // namespace lumaret
