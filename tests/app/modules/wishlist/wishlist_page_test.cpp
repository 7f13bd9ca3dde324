// The wishlist page's parts as the controller's state changes.
#include "modules/wishlist/presentation/pages/wishlist_page.h"
#include "modules/wishlist/presentation/widgets/wishlist_bottom_bar.h"
#include "shared/widgets/custom_dialog_card.h"
#include "shared/widgets/navigation_controller.h"

#include "tests/app/modules/wishlist/wishlist_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace lumaret {
namespace {

// Opens the real page over the fixture's controller and finds its parts by object name.
class WishlistPageTest : public test::WishlistFixture {
protected:
    // The page is a child of root, so root owns and deletes it; processEvents lets it lay out
    // before tests measure or click.
    WishlistPage* open() {
        page = new WishlistPage(&root);
        page->resize(root.size());
        root.show();
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    QToolButton* pagerButton(const char* name) const {
        return page->listArea()->findChild<QToolButton*>(name);
    }
    // Gives an empty string when the page has no pager label.
    QString pageLabel() const {
        auto* label = page->listArea()->findChild<QLabel*>("pageLabel");
        return label ? label->text() : QString();
    }
    // One "rowCheck" box per shown row, so the count is the number of rows on the current page.
    int rows() const {
        return static_cast<int>(page->listArea()->findChildren<QCheckBox*>("rowCheck").size());
    }

    WishlistPage* page = nullptr;
};

// An empty list shows zero counts, the empty state and no inquiry form. Pressing delete with
// nothing chosen opens no confirmation dialog.
TEST_F(WishlistPageTest, anEmptyWishlist) {
    open();
    EXPECT_EQ(page->countBadge()->text(), "0");
    EXPECT_EQ(page->headerLabel()->text(), QStringLiteral("หนังสือที่สนใจ (0 เล่ม)"));
    EXPECT_FALSE(page->selectAllButton()->property("allSelected").toBool());
    EXPECT_NE(page->listArea()->findChild<QWidget*>("emptyState"), nullptr);
    EXPECT_FALSE(page->inquiryForm()->isVisible());
    page->deleteButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(root.findChildren<CustomDialogCard*>().isEmpty()) << "nothing selected: no question";
}

// Six books at five per page: page 1 shows 5 rows and page 2 shows 1. Previous is disabled on the
// first page and next on the last.
TEST_F(WishlistPageTest, sixRowsMakeTwoPages) {
    addBooks(6);
    open();
    EXPECT_EQ(page->countBadge()->text(), "6");
    EXPECT_EQ(rows(), 5);
    EXPECT_EQ(pageLabel(), "1 / 2");
    EXPECT_FALSE(pagerButton("previousPage")->isEnabled());
    EXPECT_TRUE(pagerButton("nextPage")->isEnabled());
    pagerButton("nextPage")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(pageLabel(), "2 / 2");
    EXPECT_FALSE(pagerButton("nextPage")->isEnabled());
}

TEST_F(WishlistPageTest, aLongTitleIsCutWithAnEllipsisOnOneLine) {
    // 300 'w's after a Thai word, far wider than any row.
    const QString longTitle = QStringLiteral("หนังสือ ") + QString(300, QLatin1Char('w'));
    add("EB3000", longTitle);
    open();
    auto* name = page->listArea()->findChild<QLabel*>("bookName");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << "cut with an ellipsis";
    // The elided text fits the label's width and stays under two line heights.
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
    EXPECT_LT(name->height(), 2 * name->fontMetrics().height()) << "one line";
}

TEST_F(WishlistPageTest, selectingShowsTheInquiryFormAndCancelClearsIt) {
    addBooks(2);
    open();
    page->listArea()->findChildren<QCheckBox*>("rowCheck").first()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->inquiryForm()->isVisible());
    // at(1) relies on the form's second label being the count line.
    EXPECT_EQ(page->inquiryForm()->findChildren<QLabel*>().at(1)->text(),
              QStringLiteral("สอบถามเกี่ยวกับหนังสือที่เลือก (1 เล่ม)"));
    page->inquiryForm()->findChild<QToolButton*>("inquiryCancel")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->inquiryForm()->isVisible());
    for (QCheckBox* box : page->listArea()->findChildren<QCheckBox*>("rowCheck"))
        EXPECT_FALSE(box->isChecked());
}

// Ticking a box leaves every row where it was: the box keeps the focus, the page does not move,
// so the next click lands on the box the user aimed at and a delete removes exactly those books.
TEST_F(WishlistPageTest, tickingABoxLeavesTheRowsWhereTheyAre) {
    addBooks(6);
    open();
    root.activateWindow();
    QCoreApplication::processEvents();
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QList<QCheckBox*> boxes = page->listArea()->findChildren<QCheckBox*>("rowCheck");
    ASSERT_EQ(boxes.size(), 5);
    // The ids of the first three rows on the page, the ones about to be ticked.
    const QStringList shown = {controller->paginatedBooks().at(0).bookId,
                               controller->paginatedBooks().at(1).bookId,
                               controller->paginatedBooks().at(2).bookId};
    // Where the user sees the boxes before the first click.
    QList<QPoint> aims;
    // Centres taken in root coordinates before any click; later clicks hit the same boxes only if
    // nothing has moved or been rebuilt.
    for (int i = 0; i < 3; ++i)
        aims << boxes[i]->mapTo(&root, boxes[i]->rect().center());
    const int scrolled = scroll->verticalScrollBar()->value();
    // A QPointer turns null if its box is deleted, so a rebuilt row shows up as a null entry.
    QList<QPointer<QCheckBox>> alive;
    for (QCheckBox* box : boxes)
        alive << box;

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Whatever widget lies at the aimed point now receives the click.
        QWidget* target = root.childAt(aims[i]);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&root, aims[i]));
        QCoreApplication::processEvents();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << "the page stays where it was";
        // The note field, shown once something is chosen, must not take the focus from the box.
        EXPECT_FALSE(page->noteField()->hasFocus());
        for (const QPointer<QCheckBox>& box : alive)
            EXPECT_FALSE(box.isNull()) << "no row is rebuilt";
    }
    EXPECT_EQ(controller->selectedBookIds.value(), QSet<QString>(shown.begin(), shown.end()));
    for (const QPointer<QCheckBox>& box : alive)
        ASSERT_FALSE(box.isNull());
    // Only the three clicked boxes are ticked; the other two are not.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(alive[i]->isChecked(), i < 3) << i;
    EXPECT_TRUE(page->inquiryForm()->isVisible());

    // Unticking works in place too, and the select-all box follows.
    QTest::mouseClick(alive[1], Qt::LeftButton, {}, alive[1]->rect().center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(alive[1]->isChecked());
    EXPECT_FALSE(controller->isSelected(shown[1]));
    // Select-all ticks every box in place, and a second click clears them all before boxes 0 and 2
    // are ticked again.
    page->selectAllButton()->click();
    QCoreApplication::processEvents();
    for (const QPointer<QCheckBox>& box : alive)
        EXPECT_TRUE(box->isChecked());
    page->selectAllButton()->click();
    QCoreApplication::processEvents();
    QTest::mouseClick(alive[0], Qt::LeftButton, {}, alive[0]->rect().center());
    QTest::mouseClick(alive[2], Qt::LeftButton, {}, alive[2]->rect().center());
    QCoreApplication::processEvents();

    page->requestDelete();
    QCoreApplication::processEvents();
    const QList<CustomDialogCard*> cards = root.findChildren<CustomDialogCard*>();
    ASSERT_EQ(cards.size(), 1);
    cards.first()->confirmButton()->click();
    // Six books minus the two chosen leaves four; neither chosen id may remain.
    ASSERT_TRUE(test::spinUntil([this] { return controller->interestedBooks.value().size() == 4; }));
    for (const InterestedBook& book : controller->interestedBooks.value()) {
        EXPECT_NE(book.bookId, shown[0]);
        EXPECT_NE(book.bookId, shown[2]);
    }
}

// A load error replaces the empty state with a message and the error's own detail text. Switching
// the language rebuilds the message in English.
TEST_F(WishlistPageTest, aTableThatCannotBeReadIsShownInPlaceOfTheList) {
    open();
    EXPECT_NE(page->listArea()->findChild<QWidget*>("emptyState"), nullptr);
    // Set directly, so the page reacts to the controller's state without any database failing.
    controller->loadError.set(QStringLiteral("file is not a database"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->listArea()->findChild<QWidget*>("emptyState"), nullptr) << "not \"no books yet\"";
    auto* message = page->listArea()->findChild<QLabel*>("loadErrorMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("ไม่สามารถเปิดรายการหนังสือที่คุณสนใจได้"));
    EXPECT_EQ(page->listArea()->findChild<QLabel*>("loadErrorDetail")->text(), "file is not a database");

    page->languageButton()->click();
    ASSERT_TRUE(test::spinUntil([this] {
        auto* shown = page->listArea()->findChild<QLabel*>("loadErrorMessage");
        return shown && shown->text() == "The wishlist could not be opened.";
    }));
}

// The dialog's question is deleteQuestion(3) for the three chosen books. Confirming empties the
// list, and the badge follows to 0.
TEST_F(WishlistPageTest, deletingAsksFirst) {
    addBooks(3);
    open();
    page->selectAllButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->selectAllButton()->property("allSelected").toBool());
    page->requestDelete();
    QCoreApplication::processEvents();
    const QList<CustomDialogCard*> cards = root.findChildren<CustomDialogCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first()->messageLabel()->accessibleName(), WishlistPage::deleteQuestion(3));
    EXPECT_EQ(cards.first()->confirmButton()->text(), QStringLiteral("ลบที่เลือก"));
    cards.first()->confirmButton()->click();
    ASSERT_TRUE(test::spinUntil([this] { return controller->interestedBooks.value().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->countBadge()->text(), "0");
}

// The note is bound both ways: typing updates the controller, and clearing the controller empties
// the field.
TEST_F(WishlistPageTest, theNoteFieldIsTheControllersNote) {
    addBooks(1);
    open();
    controller->toggleSelection("EB2000");
    QCoreApplication::processEvents();
    page->noteField()->setPlainText("hello");
    EXPECT_EQ(controller->noteText.value(), "hello");
    controller->noteText.set(QString());
    EXPECT_TRUE(page->noteField()->toPlainText().isEmpty());
}

TEST_F(WishlistPageTest, theBarLeadsToTheShelfAndTheProfile) {
    RouteEntry home{"/home", [](const RouteSettings&) { return new QWidget(); }, {}, {}};
    RouteEntry shelf{"/shelf", [](const RouteSettings&) { return new QWidget(); }, {}, {}};
    RouteEntry profile{"/profile", [](const RouteSettings&) { return new QWidget(); }, {}, {}};
    // The route builders return empty widgets; only the navigation stack is checked.
    app.navigate({home, shelf, profile});
    open();
    NavigationController::to().currentIndex.set(1);
    EXPECT_EQ(page->bottomBar()->selectedIndex(), 1);
    // Tapping item 2 replaces the stack with /profile alone.
    page->bottomBar()->tap(2);
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/profile"});
    // A second page created without open() still picks up index 1 from the shared
    // NavigationController.
    page = new WishlistPage(&root);
    page->bottomBar()->tap(1);
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/shelf"});
    EXPECT_EQ(page->bottomBar()->selectedIndex(), 1);
}

// The language button shows TH and turns to EN; the header's title switches while its "เล่ม" count
// suffix stays.
TEST_F(WishlistPageTest, theLanguageButtonSwitches) {
    open();
    EXPECT_EQ(page->languageButton()->text(), "TH");
    page->languageButton()->click();
    ASSERT_TRUE(test::spinUntil([this] { return page->languageButton()->text() == "EN"; }));
    EXPECT_EQ(page->headerLabel()->text(), QStringLiteral("Interested Books (0 เล่ม)"));
}

// recommendedBook returns the object nested under q58t050 when there is one, ignoring the outer
// f10 "S"; otherwise it returns the object itself.
TEST(WishlistPageRules, aBestSellerStandsForItsNestedBook) {
    const QJsonObject nested{{"f10", "EB1"}};
    EXPECT_EQ(WishlistPage::recommendedBook(QJsonObject{{"q58t050", nested}, {"f10", "S"}}), nested);
    const QJsonObject plain{{"f10", "EB2"}};
    EXPECT_EQ(WishlistPage::recommendedBook(plain), plain);
}

} // namespace
} // namespace lumaret
