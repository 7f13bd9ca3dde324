/*
 * Shows a confirm-or-cancel card in a navigation overlay. The caller's text, icon, colours and
 * options are copied into a CustomDialogContent for the card. Either button closes the overlay.
 * Confirm then runs onConfirm, and any exception it throws is reported instead of propagated.
 */
#include "shared/widgets/custom_dialog.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"

#include <QPointer>

namespace lumaret {

void CustomDialog::showConfirmDialog(const QString& confirmText, const QIcon& icon, const QColor& iconColor,
                                     const QString& message, std::function<void()> onConfirm,
                                     const QString& title, const CustomDialogOptions& options) {
    CustomDialogContent content;
    content.confirmText = confirmText;
    content.icon = icon;
    content.iconColor = iconColor;
    content.message = message;
    content.title = title;
    content.backgroundColor = options.backgroundColor;
    content.cancelText = options.cancelText;
    content.messageColor = options.messageColor;
    content.titleColor = options.titleColor;

    auto* card = new CustomDialogCard(content);
    // The QPointer turns into null if the overlay is closed another way, so later presses skip
    // close().
    QPointer<OverlayHandle> handle = NavigationService::current().showDialog(card);

    QObject::connect(card, &CustomDialogCard::cancelPressed, card, [handle] {
        if (handle)
            handle->close();
    });
    QObject::connect(
        card, &CustomDialogCard::confirmPressed, card, [handle, onConfirm = std::move(onConfirm)] {
            // Copied out first: closing deletes the card, and this lambda with it.
            const std::function<void()> action = onConfirm;
            // The dialog is closed before the action runs, so the action never sees it open.
            if (handle)
                handle->close();
            // An empty onConfirm makes confirm act like cancel.
            if (!action)
                return;
            try {
                action();
            } catch (...) {
                // Exceptions from the action stop here; the caller of showConfirmDialog() has
                // already returned.
                reportUncaughtError(std::current_exception(), QStringLiteral("CustomDialog.onConfirm"));
            }
        });
}

} // namespace lumaret
