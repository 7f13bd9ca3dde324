/*
 * Builds a white page with an enlarged bold title and the given reason beneath it, keeping the
 * reason for reason().
 */
#include "shared/widgets/startup_error_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumaret {

StartupErrorView::StartupErrorView(const QString& reason, QWidget* parent)
    : QWidget(parent), _reason(reason) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep both labels centred vertically.
    layout->addStretch();
    auto* title = new QLabel(QStringLiteral("Lumaret could not start"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    // The title is 1.4 times the inherited point size, so 10 pt becomes 14 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    auto* detail = new QLabel(reason, this);
    detail->setObjectName(QStringLiteral("startupErrorReason"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    // The reason can be selected with the mouse, which lets the user copy it.
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addStretch();
}

} // namespace lumaret
