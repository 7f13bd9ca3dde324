/*
 * Lays out a 56-pixel bar with a back button on the left and a bold title in the middle. The back
 * button's click goes straight to the shared navigation service. setTitle() only changes the label
 * text.
 */
#include "shared/widgets/back_app_bar.h"

#include "platform/navigation/navigation_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace lumaret {

BackAppBar::BackAppBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    _back = new QToolButton(this);
    _back->setObjectName(QStringLiteral("back"));
    _back->setText(QStringLiteral("←"));
    // The fixed size makes _back->width() already 40 when the balancing spacing is added below,
    // before any layout pass.
    _back->setFixedSize(40, 40);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setStyleSheet(
        QStringLiteral("QToolButton { color: #1976d2; font-size: 24px; font-weight: bold; border: none; }"));
    // Goes back through the navigation service, not through the parent widget.
    connect(_back, &QToolButton::clicked, this, [] { NavigationService::current().back(); });
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("title"));
    _title->setAlignment(Qt::AlignCenter);
    QFont titleFont = _title->font();
    // Three points above the label's default size.
    titleFont.setPointSize(titleFont.pointSize() + 3);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    row->addWidget(_back);
    row->addWidget(_title, 1);
    // As wide as the back button, so the title sits in the middle of the bar.
    row->addSpacing(_back->width());
}

void BackAppBar::setTitle(const QString& title) {
    _title->setText(title);
}

} // namespace lumaret
