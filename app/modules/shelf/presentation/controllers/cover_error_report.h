#pragma once

#include <QString>
#include <QStringList>

namespace lumaret {

// The covers of one background pass that could not be had, told to the user in one dialog at the
// end of the pass rather than one modal dialog per book.
class CoverErrorReport {
public:
    void add(const QString& title) { _titles.append(title); }
    bool isEmpty() const { return _titles.isEmpty(); }
    // One line per book: "หนังสือ <title> โปรดตรวจสอบ เนื่องจากหนังสือ โหลดมาไม่ได้".
    QString message() const;
    // Opens the dialog (nothing when no cover failed).
    void show() const;

    static QString title() { return QStringLiteral("การดาวน์โหลดปกผิดพลาด"); }

private:
    QStringList _titles;
};

} // namespace lumaret
