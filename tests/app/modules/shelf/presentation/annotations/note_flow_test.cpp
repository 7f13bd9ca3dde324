// Notes and bookmarks made on the reading screen: the note sheet's add, edit and delete against a
// real notes database file, the one shared confirmation (asked only before something goes) with
// its texts, the bookmark toggle and the badge counts.
#include "modules/shelf/presentation/widgets/bookmark_toggle.h"
#include "modules/shelf/presentation/widgets/delete_confirmation.h"
#include "modules/shelf/presentation/widgets/note_sheet.h"

#include "tests/app/modules/shelf/presentation/annotations/annotation_screen.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace lumaret {
namespace {

// Adds helpers for note sheets and for coroutine flows that stop on a confirmation dialog. _flows
// holds each started wrapper task until the fixture is destroyed, so a flow waiting on a dialog
// stays alive while the test clicks its answer.
class NoteFlow : public test::AnnotationScreen {
protected:
    // Runs a flow to its end while the test answers its dialogs.
    std::shared_ptr<bool> start(QCoro::Task<> flow) {
        // The flag is shared between the wrapper coroutine and the test through a shared_ptr, so
        // it stays valid whichever side finishes first.
        auto done = std::make_shared<bool>(false);
        // Only the wrapper task is kept. The test spins the event loop until *done flips instead
        // of awaiting the task.
        _flows.push_back(drive(std::move(flow), done));
        return done;
    }
    // Static and by value, so the flow and the flag live in the coroutine frame rather than behind
    // a fixture pointer. The flag is set only after the whole flow has finished, including any
    // database write after the dialog, so *done means every step has run.
    static QCoro::Task<> drive(QCoro::Task<> flow, std::shared_ptr<bool> done) {
        co_await std::move(flow);
        *done = true;
    }
    // Whatever NoteSheet::open returns is dropped, and the sheet is looked up afterwards. The
    // result can be null, which is why the tests ASSERT_NE on it.
    NoteSheet* openAddSheet() {
        NoteSheet::open(*reader);
        return sheet<NoteSheet>();
    }
    // setPlainText replaces the whole text, so leading and trailing whitespace reaches the save
    // exactly as given.
    void type(NoteSheet* s, const QString& text) { s->textField()->setPlainText(text); }
    // Saves and waits for the sheet to close (or not).
    bool saveCloses(NoteSheet* s) {
        // A QPointer becomes null if the sheet is deleted as it closes, so the wait predicate
        // never reads a destroyed widget.
        QPointer<NoteSheet> alive(s);
        QTest::mouseClick(s->saveButton(), Qt::LeftButton);
        // Returns false only after the full 1500 ms have passed with the sheet still visible.
        // Every "stays open" check therefore costs that timeout.
        return test::spinUntil([&] { return !alive || !alive->isVisible(); }, 1500);
    }
    // A key missing from the counts reads as 0, so a badge that was never set compares equal to 0.
    int badge(const char* key) { return reader->badgeCounts.value().value(QString::fromLatin1(key)); }

    std::vector<QCoro::Task<>> _flows;
};

// The sheet captures page 4 when it opens, and the page then turns to 9 before saving. The stored
// page_index of 4 shows that the note goes under the opening page, not the current one. The
// content "  the turning point \n" comes back trimmed at both ends as "the turning point".
TEST_F(NoteFlow, aNoteIsSavedTrimmedUnderThePageTheSheetOpenedOnWithoutAnyQuestion) {
    reader->readingPage.set(4);
    NoteSheet* s = openAddSheet();
    ASSERT_NE(s, nullptr);
    // The heading, placeholder and button labels are compared exactly as shown in the add sheet.
    EXPECT_EQ(s->headingLabel()->text(), "บันทึกโน๊ต");
    EXPECT_EQ(s->textField()->placeholderText(), "พิมพ์ข้อความที่ต้องการบันทึก...");
    EXPECT_EQ(s->cancelButton()->text(), "ยกเลิก");
    EXPECT_EQ(s->saveButton()->text(), "บันทึก");
    type(s, QStringLiteral("  the turning point \n"));
    reader->readingPage.set(9); // the page turned behind the sheet
    bool asked = false;
    // The timer polls every millisecond while saveCloses spins the loop, so even a dialog that
    // appears and disappears within the save still sets asked.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { asked = asked || dialog() != nullptr; });
    watch.start(1);
    ASSERT_TRUE(saveCloses(s));
    watch.stop();
    EXPECT_FALSE(asked) << "adding never asks";

    const QList<NoteRow> rows = storedNotes();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("page_index").toInt(), 4);
    EXPECT_EQ(rows[0].value("content").toString(), "the turning point");
    // pageNotes is keyed by page index. The listed row carries exactly these four keys, so
    // created_at is not kept in memory.
    const NoteRow shown = reader->pageNotes.value().value(4).value(0);
    EXPECT_EQ(shown.keys(), (QStringList{"book_id", "content", "id", "page_index"}));
    EXPECT_EQ(shown.value("id"), rows[0].value("id"));
    EXPECT_EQ(badge("notes"), 1);
    // A successful add clears noteDraft. The freshly opened sheet below then shows an empty field.
    EXPECT_TRUE(reader->noteDraft.isEmpty()) << "the next sheet starts empty";
    EXPECT_TRUE(openAddSheet()->textField()->toPlainText().isEmpty());
}

// Whitespace-only text is neither trimmed in the field nor stored. saveCloses returns false after
// its timeout.
TEST_F(NoteFlow, blankTextSavesNothingAndTheSheetStaysOpenWithItsText) {
    NoteSheet* s = openAddSheet();
    type(s, QStringLiteral("   \n\t "));
    EXPECT_FALSE(saveCloses(s));
    EXPECT_TRUE(storedNotes().isEmpty());
    EXPECT_EQ(s->textField()->toPlainText(), "   \n\t ");
}

// Cancel puts the typed text into the draft, and the next add sheet starts from it. Notes saved
// one after another on page 0 are listed in the order they were saved.
TEST_F(NoteFlow, aCancelledSheetKeepsItsTextForTheNextAndTwoNotesKeepTheirOrder) {
    NoteSheet* s = openAddSheet();
    type(s, QStringLiteral("first draft"));
    QTest::mouseClick(s->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(overlaysGone());
    EXPECT_TRUE(storedNotes().isEmpty());
    s = openAddSheet();
    EXPECT_EQ(s->textField()->toPlainText(), "first draft");
    ASSERT_TRUE(saveCloses(s));
    s = openAddSheet();
    type(s, QStringLiteral("second"));
    ASSERT_TRUE(saveCloses(s));
    const QList<NoteRow> page = reader->pageNotes.value().value(0);
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].value("content"), "first draft");
    EXPECT_EQ(page[1].value("content"), "second");
}

// The note is inserted straight through the notes service, then loaded so that pageNotes holds it
// under page 7. created_at is read before the edit so it can be compared afterwards.
TEST_F(NoteFlow, editingKeepsTheNotesIdPageAndTimeAndReloadsTheList) {
    const qint64 id = test::await(services.notes->insertNote(kBook, 7, QStringLiteral("old text")));
    test::await(reader->loadNotesFromDB());
    const QString created = storedNotes()[0].value("created_at").toString();
    // A pending add draft is set here. The edit sheet must show the note's own text instead, and
    // the draft still ends up cleared after the edit is saved (checked below).
    reader->noteDraft = QStringLiteral("an unsaved add");
    NoteSheet::openEdit(*reader, reader->pageNotes.value().value(7)[0]);
    NoteSheet* s = sheet<NoteSheet>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->headingLabel()->text(), "แก้ไขบันทึก");
    EXPECT_EQ(s->textField()->placeholderText(), "พิมพ์ข้อความที่ต้องการแก้ไข...");
    EXPECT_EQ(s->textField()->toPlainText(), "old text") << "the note's own text, not the draft";
    type(s, QStringLiteral(" new text "));
    ASSERT_TRUE(saveCloses(s));
    const QList<NoteRow> rows = storedNotes();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id").toLongLong(), id);
    EXPECT_EQ(rows[0].value("page_index").toInt(), 7);
    EXPECT_EQ(rows[0].value("content"), "new text");
    EXPECT_EQ(rows[0].value("created_at").toString(), created);
    EXPECT_EQ(reader->pageNotes.value().value(7)[0].value("content"), "new text");
    EXPECT_TRUE(reader->noteDraft.isEmpty());
}

// Badge counts are refreshed before the loop so the notes badge starts at 1. The id comes from the
// in-memory row, the same one a row action would pass.
TEST_F(NoteFlow, deletingAsksTheSharedQuestionAndOnlyConfirmDeletes) {
    test::await(services.notes->insertNote(kBook, 2, QStringLiteral("keep or not")));
    test::await(reader->loadNotesFromDB());
    test::await(reader->refreshBadgeCounts());
    const qint64 id = reader->pageNotes.value().value(2)[0].value("id").toLongLong();
    ASSERT_EQ(badge("notes"), 1);

    // The cases run in order: "en" cancels, so the note survives for the "th" case to confirm and
    // delete. Only the title, the item name inside the message and the cancel label change with
    // the language. The confirm label is the same in both.
    struct Case {
        const char* language;
        const char* title;
        const char* message;
        const char* cancel;
        bool confirm;
    };
    const Case cases[] = {
        {"en", "Confirm", "คุณแน่ใจหรือไม่ว่าต้องการลบ Notes นี้?", "Cancel", false},
        {"th", "ยืนยัน", "คุณแน่ใจหรือไม่ว่าต้องการลบ จดบันทึก นี้?", "ยกเลิก", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        language(c.language);
        auto done = start(NoteSheet::deleteNote(*reader, id));
        // The flow is suspended on the dialog at this point. Checking *done and the stored rows
        // here proves nothing is removed before an answer.
        ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
        EXPECT_FALSE(*done) << "nothing is deleted before the answer";
        EXPECT_EQ(storedNotes().size(), 1);
        EXPECT_EQ(dialog()->titleLabel()->text(), c.title);
        EXPECT_EQ(shownText(dialog()->messageLabel()), c.message);
        EXPECT_EQ(dialog()->confirmButton()->text(), "ยืนยันการลบ");
        EXPECT_EQ(dialog()->cancelButton()->text(), c.cancel);
        QTest::mouseClick(c.confirm ? dialog()->confirmButton() : dialog()->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return *done; }));
        EXPECT_EQ(storedNotes().size(), c.confirm ? 0 : 1);
        // After a confirmed delete the page key itself is gone from pageNotes; it is not left
        // holding an empty list.
        EXPECT_EQ(reader->pageNotes.value().contains(2), !c.confirm);
        EXPECT_EQ(badge("notes"), c.confirm ? 0 : 1);
    }
}

// Clicking the dialog's parent at (5, 5), outside the dialog box itself, must resolve the question
// as false and remove every overlay.
TEST_F(NoteFlow, aQuestionClosedBesideTheDialogAnswersNo) {
    auto answer = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes the result holder as a parameter. Coroutine parameters
    // are copied into the frame, while lambda captures would not outlive the temporary lambda.
    auto asking = [](std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        auto task = DeleteConfirmation::ask(QStringLiteral("x"));
        *out = co_await std::move(task);
    };
    _flows.push_back(asking(answer));
    ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::spinUntil([&] { return answer->has_value(); }));
    EXPECT_FALSE(**answer);
    EXPECT_TRUE(overlaysGone());
}

// The first run on an unmarked page adds the bookmark with no dialog. The loop then cancels before
// it confirms, so the bookmark is still there for the confirmed removal.
TEST_F(NoteFlow, aBookmarkIsAddedAtOnceAndRemovedOnlyAfterConfirm) {
    reader->readingPage.set(5);
    auto done = start(BookmarkToggle::run(*reader));
    ASSERT_TRUE(test::spinUntil([&] { return *done; }));
    EXPECT_EQ(dialog(), nullptr) << "adding never asks";
    EXPECT_TRUE(reader->bookmarkedPages.value().contains(5));
    EXPECT_EQ(test::await(services.notes->getBookmarksForBook(kBook)), QList<int>{5});
    EXPECT_EQ(badge("bookmarks"), 1);

    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        done = start(BookmarkToggle::run(*reader));
        ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
        // The removal uses the shared question with the bookmark item name in place of the notes
        // name.
        EXPECT_EQ(shownText(dialog()->messageLabel()), "คุณแน่ใจหรือไม่ว่าต้องการลบ ที่คั่นหน้า นี้?");
        QTest::mouseClick(confirm ? dialog()->confirmButton() : dialog()->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return *done; }));
        EXPECT_EQ(reader->bookmarkedPages.value().contains(5), !confirm);
        EXPECT_EQ(test::await(services.notes->getBookmarksForBook(kBook)).size(), confirm ? 0 : 1);
        EXPECT_EQ(badge("bookmarks"), confirm ? 0 : 1);
        ASSERT_TRUE(overlaysGone());
    }
}

// With 40 pages the indices run 0 to 39, so 40 is past the last page. The add sheet refuses to
// open, and the toggle finishes without storing anything or opening an overlay.
TEST_F(NoteFlow, nothingIsMadeOnTheEndPage) {
    reader->readingPage.set(40); // the page behind the last of 40
    EXPECT_EQ(NoteSheet::open(*reader), nullptr);
    auto done = start(BookmarkToggle::run(*reader));
    ASSERT_TRUE(test::spinUntil([&] { return *done; }));
    EXPECT_TRUE(reader->bookmarkedPages.value().isEmpty());
    EXPECT_TRUE(test::await(services.notes->getBookmarksForBook(kBook)).isEmpty());
    EXPECT_FALSE(NavigationService::current().isOverlayOpen());
}

// Dropping the bookmarks table makes the write fail. The toggle still finishes, and the page ends
// up absent from bookmarkedPages.
TEST_F(NoteFlow, aBookmarkThatCannotBeStoredIsTakenBackAndTheReaderIsTold) {
    auto db = test::await(services.notes->database());
    db->execute("DROP TABLE bookmarks");
    QStringList snacks;
    // Only the message argument of snackbarShown is collected; the first argument is ignored.
    QObject::connect(&NavigationService::current(), &NavigationService::snackbarShown,
                     [&](const QString&, const QString& message) { snacks << message; });
    reader->readingPage.set(3);
    auto done = start(BookmarkToggle::run(*reader));
    ASSERT_TRUE(test::spinUntil([&] { return *done; }));
    EXPECT_FALSE(reader->bookmarkedPages.value().contains(3)) << "the icon must not show a lost bookmark";
    EXPECT_EQ(snacks, QStringList{"บันทึกที่คั่นหน้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"});
}

// Add, edit and delete are tried in turn against a store that reads but refuses writes. snacks is
// cleared before each step, so each step's message is checked on its own.
TEST_F(NoteFlow, aNoteThatCannotBeWrittenKeepsTheSheetAndItsTextAndTheReaderIsTold) {
    const qint64 id = test::await(services.notes->insertNote(kBook, 6, QStringLiteral("stored text")));
    test::await(reader->loadNotesFromDB());
    test::await(reader->refreshBadgeCounts());
    // The notes file still reads but takes no write, as a read-only file does.
    test::await(services.notes->database())->execute(QStringLiteral("PRAGMA query_only = ON"));
    QStringList snacks;
    QObject::connect(&NavigationService::current(), &NavigationService::snackbarShown,
                     [&](const QString&, const QString& message) { snacks << message; });
    const QString notSaved = QStringLiteral("บันทึกโน๊ตไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");

    reader->readingPage.set(6);
    NoteSheet* adding = openAddSheet();
    ASSERT_NE(adding, nullptr);
    type(adding, QStringLiteral("a new thought"));
    // The false result comes from saveCloses' 1500 ms timeout, not from an immediate refusal.
    EXPECT_FALSE(saveCloses(adding)) << "the add sheet stays open";
    ASSERT_TRUE(test::spinUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks, QStringList{notSaved});
    EXPECT_EQ(adding->textField()->toPlainText(), "a new thought");
    // A failed add keeps the typed text in both the field and noteDraft, so a later sheet could
    // start from it.
    EXPECT_EQ(reader->noteDraft, "a new thought");
    // The single listed note is the one stored before the store became read-only.
    EXPECT_EQ(reader->pageNotes.value().value(6).size(), 1) << "nothing that was not stored is listed";
    EXPECT_EQ(badge("notes"), 1);
    QTest::mouseClick(adding->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(overlaysGone());

    snacks.clear();
    NoteSheet::openEdit(*reader, reader->pageNotes.value().value(6)[0]);
    NoteSheet* editing = sheet<NoteSheet>();
    ASSERT_NE(editing, nullptr);
    type(editing, QStringLiteral("changed text"));
    EXPECT_FALSE(saveCloses(editing)) << "the edit sheet stays open";
    ASSERT_TRUE(test::spinUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks, QStringList{notSaved});
    EXPECT_EQ(editing->textField()->toPlainText(), "changed text");
    // Both the stored row and the listed row keep the old text after the failed edit.
    EXPECT_EQ(storedNotes()[0].value("content"), "stored text");
    EXPECT_EQ(reader->pageNotes.value().value(6)[0].value("content"), "stored text");
    QTest::mouseClick(editing->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(overlaysGone());

    snacks.clear();
    // The question is asked and confirmed, but the delete fails. A snack with a different text
    // from the save failure is shown, and the count, the list and the badge stay at 1.
    auto done = start(NoteSheet::deleteNote(*reader, id));
    ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return *done; }));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("ลบโน๊ตไม่สำเร็จ กรุณาลองใหม่อีกครั้ง")});
    EXPECT_EQ(storedNotes().size(), 1);
    EXPECT_EQ(reader->pageNotes.value().value(6).size(), 1);
    EXPECT_EQ(badge("notes"), 1);
}

// The reader is rebuilt from a record holding only "f04". With no code available, the saved note
// is found under the book id "unknown".
TEST_F(NoteFlow, aBookWithoutCodeStoresUnderUnknown) {
    reader = std::make_unique<BookReaderController>(BookRecord(QJsonObject{{"f04", "no code"}}),
                                                    []() -> QCoro::Task<bool> { co_return false; });
    NoteSheet* s = openAddSheet();
    type(s, QStringLiteral("x"));
    ASSERT_TRUE(saveCloses(s));
    EXPECT_EQ(test::await(services.notes->getNotesForBook("unknown")).size(), 1);
}

} // namespace
} // namespace lumaret
