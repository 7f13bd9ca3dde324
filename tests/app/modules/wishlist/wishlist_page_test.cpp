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
#include <QToolButton>

namespace lumaret {
namespace {

class WishlistPageTest : public test::WishlistFixture {
protected:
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
    QString pageLabel() const {
        auto* label = page->listArea()->findChild<QLabel*>("pageLabel");
        return label ? label->text() : QString();
    }
    int rows() const {
        return static_cast<int>(page->listArea()->findChildren<QCheckBox*>("rowCheck").size());
    }

    WishlistPage* page = nullptr;
};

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

TEST_F(WishlistPageTest, selectingShowsTheInquiryFormAndCancelClearsIt) {
    addBooks(2);
    open();
    page->listArea()->findChildren<QCheckBox*>("rowCheck").first()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->inquiryForm()->isVisible());
    EXPECT_EQ(page->inquiryForm()->findChildren<QLabel*>().at(1)->text(),
              QStringLiteral("สอบถามเกี่ยวกับหนังสือที่เลือก (1 เล่ม)"));
    page->inquiryForm()->findChild<QToolButton*>("inquiryCancel")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->inquiryForm()->isVisible());
    for (QCheckBox* box : page->listArea()->findChildren<QCheckBox*>("rowCheck"))
        EXPECT_FALSE(box->isChecked());
}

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
    app.navigate({home, shelf, profile});
    open();
    NavigationController::to().currentIndex.set(1);
    EXPECT_EQ(page->bottomBar()->selectedIndex(), 1);
    page->bottomBar()->tap(2);
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/profile"});
    page = new WishlistPage(&root);
    page->bottomBar()->tap(1);
    EXPECT_EQ(NavigationService::current().stack(), QStringList{"/shelf"});
    EXPECT_EQ(page->bottomBar()->selectedIndex(), 1);
}

TEST_F(WishlistPageTest, theLanguageButtonSwitches) {
    open();
    EXPECT_EQ(page->languageButton()->text(), "TH");
    page->languageButton()->click();
    ASSERT_TRUE(test::spinUntil([this] { return page->languageButton()->text() == "EN"; }));
    EXPECT_EQ(page->headerLabel()->text(), QStringLiteral("Interested Books (0 เล่ม)"));
}

TEST(WishlistPageRules, aBestSellerStandsForItsNestedBook) {
    const QJsonObject nested{{"f10", "EB1"}};
    EXPECT_EQ(WishlistPage::recommendedBook(QJsonObject{{"q58t050", nested}, {"f10", "S"}}), nested);
    const QJsonObject plain{{"f10", "EB2"}};
    EXPECT_EQ(WishlistPage::recommendedBook(plain), plain);
}

} // namespace
} // namespace lumaret
