#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace lumaret {

// The one question asked before a note, a bookmark or a page's highlights go: the shared
// confirmation dialog titled "Confirm", asking whether to delete "this <label>".
class DeleteConfirmation {
public:
    // The dialog's message for a label (the localised text of "Notes", "Bookmarks" or "Highlights").
    static QString message(const QString& label);
    // Opens the dialog and resumes once it has closed: true only for the confirm button; cancel, a
    // click outside or the dialog going away any other way answer false.
    static QCoro::Task<bool> ask(QString label);
};

} // namespace lumaret
