#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

namespace lumaret {

class CustomDialogCard;
class OverlayHandle;

// The covers the background passes could not have, told to the user when they fail: the first
// failure opens the dialog at once, and failures while it is open join it as further lines
// rather than stacking one modal dialog on another. Once the user has closed it, the next failure
// opens a new one. Owned by the shelf controller; a dialog left open outlives it.
class CoverErrorReport {
public:
    // Opens the dialog with this book's line, or adds the line to the dialog open now.
    void add(const QString& title);
    bool isOpen() const;
    // One line per book of the open dialog: "หนังสือ <title> โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้".
    QString message() const;

    static QString title() { return QStringLiteral("การดาวน์โหลดปกผิดพลาด"); }

private:
    void open();

    QStringList _titles;
    QPointer<OverlayHandle> _handle;
    QPointer<CustomDialogCard> _card;
};

} // namespace lumaret
