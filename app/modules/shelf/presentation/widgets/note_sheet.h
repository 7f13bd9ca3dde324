#pragma once

#include "modules/shelf/data/providers/note_database.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lumaret {

class BookReaderController;
class OverlayHandle;

// The bottom sheet that writes a note: "บันทึกโน๊ต" for a new note of the page being read, or
// "แก้ไขบันทึก" for an existing note. Both share the controller's noteDraft, so text typed into a
// cancelled add sheet is there again next time; a successful save empties it. Saving blank text
// does nothing and leaves the sheet open; a write the database refuses leaves it open with its
// text and says so in the red snack bar. The reading screen's controls call the static entry
// points; the sheet itself is an overlay of the navigation service.
class NoteSheet : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    // The add sheet for readingPage as it is now (the note goes to that page even when the page
    // turns behind the sheet). Nothing opens on the end page: answers null then.
    static OverlayHandle* open(BookReaderController& reader);
    // The edit sheet for a note row of pageNotes (its "id" and "content").
    static OverlayHandle* openEdit(BookReaderController& reader, const NoteRow& note);
    // Asks the shared delete confirmation for "Notes"; only on confirm deletes the note and reloads
    // the notes and badge counts. A note the database keeps is reported in the red snack bar.
    static QCoro::Task<> deleteNote(BookReaderController& reader, qint64 id);

    NoteSheet(BookReaderController& reader, Mode mode, int page, std::optional<qint64> noteId,
              QWidget* parent = nullptr);

    Mode mode() const { return _mode; }
    int page() const { return _page; }
    QLabel* headingLabel() const { return _heading; }
    QPlainTextEdit* textField() const { return _text; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* saveButton() const { return _save; }

signals:
    // The note was stored; the sheet closes right after.
    void saved();
    void closeRequested();

private:
    QCoro::Task<> _storeNote();

    QPointer<BookReaderController> _reader;
    const Mode _mode;
    const int _page;
    const std::optional<qint64> _noteId;
    bool _saving = false;
    QLabel* _heading = nullptr;
    QPlainTextEdit* _text = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace lumaret
