#include "modules/shelf/presentation/controllers/cover_error_report.h"

#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"
#include "shared/widgets/custom_dialog_card.h"
#include "shared/widgets/line_icon.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace lumaret {

QString CoverErrorReport::message() const {
    QStringList lines;
    for (const QString& title : _titles)
        lines.append(QStringLiteral("หนังสือ ") + title +
                     QStringLiteral(" โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้"));
    return lines.join(QLatin1Char('\n'));
}

void CoverErrorReport::show() const {
    if (_titles.isEmpty())
        return;
    CustomDialogContent content;
    content.title = title();
    content.titleColor = QColor(0xE5, 0x39, 0x35);
    content.message = message();
    content.confirmText = QStringLiteral("ตกลง");
    content.icon = LineIcon::make(QStringLiteral("download"), content.titleColor);
    content.iconColor = content.titleColor;
    auto* card = new CustomDialogCard(content);
    card->cancelButton()->hide();
    QFont bold = card->titleLabel()->font();
    bold.setBold(true);
    card->titleLabel()->setFont(bold);
    card->titleLabel()->setAlignment(Qt::AlignCenter);
    QFont body = card->messageLabel()->font();
    body.setPixelSize(14);
    card->messageLabel()->setFont(body);
    card->messageLabel()->setAlignment(Qt::AlignCenter);
    QPointer<OverlayHandle> handle = NavigationService::current().showDialog(card);
    QObject::connect(card, &CustomDialogCard::confirmPressed, card, [handle] {
        if (handle)
            handle->close();
    });
}

} // namespace lumaret
