#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumaret {

// The line icons of the note, bookmark, highlight and side-menu controls, drawn in one colour:
// "note_add", "edit_note", "edit", "delete", "delete_forever", "close", "add_comment", "brush",
// "bookmark" (filled), "bookmark_border", "list", "arrow_forward", "eraser", "sweep". An unknown
// name gives an empty icon.
class AnnotationIcons {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
};

} // namespace lumaret
