/*
 * Builds the bottom sheet that adds or edits a note, and runs its save and the delete of a note.
 * The static entry points create a sheet and give it to the navigation service, and closeRequested
 * closes the returned overlay. Every edit in the text field is copied into the controller's
 * noteDraft. _storeNote writes through saveNote or editNote; on success it clears the draft, emits
 * saved and then asks to close. deleteNote is a separate path through the shared confirmation.
 */
#include "modules/shelf/presentation/widgets/note_sheet.h"

#include "modules/shelf/presentation/controllers/book_reader_controller.h"
#include "modules/shelf/presentation/widgets/annotation_failure_snack.h"
#include "modules/shelf/presentation/widgets/annotation_icons.h"
#include "modules/shelf/presentation/widgets/delete_confirmation.h"

#include "core/localization/tr_key.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumaret {

namespace {

const QColor kBlue(0x21, 0x96, 0xF3);

// The handle is held in a QPointer, so a close request after the overlay is gone does nothing.
OverlayHandle* showSheet(NoteSheet* sheet) {
    QPointer<OverlayHandle> handle = NavigationService::current().showBottomSheet(sheet);
    QObject::connect(sheet, &NoteSheet::closeRequested, sheet, [handle] {
        if (handle)
            handle->close();
    });
    // Typing starts at once, as on a phone whose keyboard rises with the sheet.
    QPointer<QPlainTextEdit> field = sheet->textField();
    // Runs on the next turn of the event loop, after the sheet is shown. It is skipped if the
    // field is deleted first, and the cursor goes to the end so a restored draft can be continued.
    QTimer::singleShot(0, field, [field] {
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
            field->moveCursor(QTextCursor::End);
        }
    });
    return handle;
}

} // namespace

OverlayHandle* NoteSheet::open(BookReaderController& reader) {
    // The page is fixed now. When isBookPage refuses it, no sheet is made and the caller gets
    // null.
    const int page = reader.readingPage.value();
    if (!reader.isBookPage(page))
        return nullptr;
    return showSheet(new NoteSheet(reader, Mode::Add, page, std::nullopt));
}

OverlayHandle* NoteSheet::openEdit(BookReaderController& reader, const NoteRow& note) {
    bool ok = false;
    // A row whose id is not a number opens nothing. The note's content replaces any draft before
    // the sheet is built, because the constructor loads the field from noteDraft.
    const qint64 id = note.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok)
        return nullptr;
    reader.noteDraft = note.value(QStringLiteral("content")).toString();
    return showSheet(new NoteSheet(reader, Mode::Edit, note.value(QStringLiteral("page_index")).toInt(), id));
}

QCoro::Task<> NoteSheet::deleteNote(BookReaderController& reader, qint64 id) {
    // The reader may be destroyed while the confirmation waits, so it is checked again after the
    // await.
    QPointer<BookReaderController> self(&reader);
    auto asking = DeleteConfirmation::ask(trKey(QStringLiteral("Notes")));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    // A failed delete is logged and shown in the snack bar and is not passed on.
    try {
        auto deleting = self->deleteNote(id);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        qDebug().noquote() << "[Reader] note" << id << "not deleted:" << error.what();
        AnnotationFailureSnack::show(AnnotationFailureSnack::kNoteNotDeleted);
    }
}

NoteSheet::NoteSheet(BookReaderController& reader, Mode mode, int page, std::optional<qint64> noteId,
                     QWidget* parent)
    : QWidget(parent), _reader(&reader), _mode(mode), _page(page), _noteId(noteId) {
    setObjectName(QStringLiteral("noteSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(0);

    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #E0E0E0; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    const bool adding = mode == Mode::Add;
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        AnnotationIcons::make(adding ? QStringLiteral("note_add") : QStringLiteral("edit_note"), kBlue, 24)
            .pixmap(24, 24));
    headingRow->addWidget(icon);
    _heading = new QLabel(adding ? QStringLiteral("บันทึกโน๊ต") : QStringLiteral("แก้ไขบันทึก"), this);
    _heading->setObjectName(QStringLiteral("noteSheetHeading"));
    _heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1A1A1A;"));
    headingRow->addWidget(_heading, 1);
    column->addLayout(headingRow);
    column->addSpacing(16);

    _text = new QPlainTextEdit(this);
    _text->setObjectName(QStringLiteral("noteText"));
    _text->setPlaceholderText(adding ? QStringLiteral("พิมพ์ข้อความที่ต้องการบันทึก...")
                                     : QStringLiteral("พิมพ์ข้อความที่ต้องการแก้ไข..."));
    _text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #F5F5F5; border: none; border-radius: 12px;"
                       " padding: 8px; font-size: 15px; color: #1A1A1A; }"));
    _text->setTabChangesFocus(true);
    _text->setPlainText(reader.noteDraft);
    // At most three lines show; longer notes scroll inside the field.
    const int line = QFontMetrics(_text->font()).lineSpacing();
    // Three lines of at least 20 pixels plus 28 for padding: a line spacing of 18 gives 3 × 20 +
    // 28 = 88 pixels.
    _text->setFixedHeight(3 * std::max(line, 20) + 28);
    // Guarded because the sheet can outlive the controller.
    connect(_text, &QPlainTextEdit::textChanged, this, [this] {
        if (_reader)
            _reader->noteDraft = _text->toPlainText();
    });
    column->addWidget(_text);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _cancel = new QPushButton(trKey(QStringLiteral("no")), this);
    _cancel->setObjectName(QStringLiteral("noteCancel"));
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: #424242; border: 1px solid #BDBDBD;"
                       " border-radius: 12px; padding: 12px; font-size: 15px; }"));
    _save = new QPushButton(QStringLiteral("บันทึก"), this);
    _save->setObjectName(QStringLiteral("noteSave"));
    _save->setCursor(Qt::PointingHandCursor);
    _save->setDefault(true);
    _save->setStyleSheet(
        QStringLiteral("QPushButton { background: #2196F3; color: white; border: none;"
                       " border-radius: 12px; padding: 12px; font-size: 15px; font-weight: bold; }"));
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_save, 1);
    column->addLayout(buttons);

    connect(_cancel, &QPushButton::clicked, this, &NoteSheet::closeRequested);
    // The save runs without being awaited, so the click handler returns at once.
    connect(_save, &QPushButton::clicked, this,
            [this] { fireAndForget(_storeNote(), QStringLiteral("note save")); });
}

QCoro::Task<> NoteSheet::_storeNote() {
    // _saving stops a second click from starting another write while one is in flight.
    if (_saving || !_reader)
        co_return;
    // Both are rechecked after each await, because either object may be deleted while the write
    // runs.
    QPointer<NoteSheet> self(this);
    QPointer<BookReaderController> reader = _reader;
    const QString text = _text->toPlainText();
    // Blank text returns before _saving is set, so the sheet stays open and can save again.
    if (text.trimmed().isEmpty())
        co_return;
    _saving = true;
    // A failing write leaves the sheet open with its text; the error goes on to the caller's hook.
    struct Reset {
        QPointer<NoteSheet> sheet;
        ~Reset() {
            if (sheet)
                sheet->_saving = false;
        }
    } reset{self};
    bool stored = false;
    try {
        if (_mode == Mode::Add) {
            auto saving = reader->saveNote(_page, text);
            // saveNote answers an optional, and any value counts as stored; editNote answers a
            // bool.
            stored = (co_await std::move(saving)).has_value();
        } else {
            auto editing = reader->editNote(*_noteId, text);
            stored = co_await std::move(editing);
        }
    } catch (const std::exception& error) {
        // The sheet and its text stay for another try; only the reader can tell the write failed.
        qDebug().noquote() << "[Reader] note of page" << _page << "not stored:" << error.what();
        if (self)
            AnnotationFailureSnack::show(AnnotationFailureSnack::kNoteNotSaved);
        co_return;
    }
    // A refused write leaves the sheet and the draft as they are.
    if (!stored)
        co_return;
    // The draft is cleared even when the sheet is already gone.
    if (reader)
        reader->noteDraft.clear();
    if (!self)
        co_return;
    // Blocking the field's signals keeps clear() from reaching the textChanged handler that writes
    // noteDraft.
    const QSignalBlocker quiet(_text);
    _text->clear();
    // saved is emitted before closeRequested, so listeners see the save before the sheet closes.
    emit saved();
    emit closeRequested();
}

} // namespace lumaret
