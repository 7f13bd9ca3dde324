/*
 * Gathers the titles of books whose covers failed to download into one dialog that only has a
 * confirm button. add either appends a line to the dialog already on screen or starts a new list
 * and opens a new card. isOpen needs the overlay handle and the card to both still exist, so after
 * the user closes the dialog the next failure opens a fresh one.
 */
#include "modules/shelf/presentation/controllers/cover_error_report.h"

#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"
#include "shared/widgets/custom_dialog_card.h"
#include "shared/widgets/line_icon.h"

#include <QLabel>
#include <QPushButton>

namespace lumaret {

bool CoverErrorReport::isOpen() const {
    return _handle && _handle->isOpen() && _card;
}

QString CoverErrorReport::message() const {
    QStringList lines;
    for (const QString& title : _titles)
        lines.append(QStringLiteral("หนังสือ ") + title +
                     QStringLiteral(" โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้"));
    return lines.join(QLatin1Char('\n'));
}

void CoverErrorReport::add(const QString& title) {
    if (isOpen()) {
        _titles.append(title);
        _card->setMessage(message());
        return;
    }
    // A closed dialog's titles are dropped, so the new dialog lists only this book.
    _titles = {title};
    open();
}

void CoverErrorReport::open() {
    CustomDialogContent content;
    content.title = title();
    content.titleColor = QColor(0xE5, 0x39, 0x35);
    content.message = message();
    content.confirmText = QStringLiteral("ตกลง");
    content.icon = LineIcon::make(QStringLiteral("download"), content.titleColor);
    content.iconColor = content.titleColor;
    auto* card = new CustomDialogCard(content);
    // The dialog only informs, so confirm is its one way out.
    card->cancelButton()->hide();
    QFont bold = card->titleLabel()->font();
    bold.setBold(true);
    card->titleLabel()->setFont(bold);
    card->titleLabel()->setAlignment(Qt::AlignCenter);
    QFont body = card->messageLabel()->font();
    body.setPixelSize(14);
    card->messageLabel()->setFont(body);
    card->messageLabel()->setAlignment(Qt::AlignCenter);
    _card = card;
    _handle = NavigationService::current().showDialog(card);
    // The handle is captured as a QPointer copy, so a handle that is already gone is skipped.
    // Using the card as the connection's context ties the connection to the card's life.
    QObject::connect(card, &CustomDialogCard::confirmPressed, card, [handle = _handle] {
        if (handle)
            handle->close();
    });
}

} // namespace lumaret
