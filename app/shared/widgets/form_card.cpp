/*
 * Sets up the white rounded form card and its column, with 20 of margin inside each edge; the
 * #formCard selector keeps that look off frames nested in the card.
 */
#include "shared/widgets/form_card.h"

#include <QVBoxLayout>

namespace lumaret {

FormCard::FormCard(int spacing, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("formCard"));
    setStyleSheet(QStringLiteral("QFrame#formCard { background: white; border-radius: 16px; }"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(spacing);
}

} // namespace lumaret
