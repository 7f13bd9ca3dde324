#pragma once

#include "shared/widgets/custom_dialog_card.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

namespace lumaret {

// The optional parts of the confirmation dialog.
struct CustomDialogOptions {
    QColor backgroundColor = Qt::white;
    QString cancelText = QStringLiteral("ยกเลิก");
    QColor messageColor = QColor(0x75, 0x75, 0x75);
    QColor titleColor = QColor(0x1A, 0x1A, 0x1A);
};

// The system's one confirmation and error dialog.
class CustomDialog {
public:
    // Opens the dialog as a modal overlay of the navigation service and returns at once. Cancel
    // (the left, filled button) only closes it; confirm (the right, outlined button) closes it and
    // then runs onConfirm, so whatever the action opens appears after this dialog is gone; a click
    // outside closes it without either. An exception from onConfirm goes to the uncaught-error
    // hook, the dialog already closed.
    static void showConfirmDialog(const QString& confirmText, const QIcon& icon, const QColor& iconColor,
                                  const QString& message, std::function<void()> onConfirm,
                                  const QString& title, const CustomDialogOptions& options = {});
};

} // namespace lumaret
