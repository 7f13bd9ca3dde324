// The user's back requests in the root window: Escape, the Back key and the mouse's back button
// each pop the top page once, whatever widget has the focus or lies under the pointer (one that
// takes every mouse press included); an open overlay closes first; a page with a rule of its own
// keeps itself when it dealt with the request. And the second press of a double click is no new
// press for a widget, except in text fields.
#include "platform/navigation/back_request_handler.h"
#include "platform/navigation/navigation_service.h"

#include "tests/support/await.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace lumaret {
namespace {

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes every mouse press, as the tap widgets of the screens did.
class Swallower : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

// A page with a child that swallows presses and a text field.
class Page : public QWidget {
public:
    Page() {
        auto* column = new QVBoxLayout(this);
        swallower = new Swallower(this);
        swallower->setMinimumHeight(100);
        field = new QLineEdit(this);
        column->addWidget(swallower);
        column->addWidget(field);
    }
    Swallower* swallower;
    QLineEdit* field;
};

// Stays while it has a list open, as the home page's see-all list.
class KeepingPage : public Page, public BackRequestHandler {
public:
    bool listOpen = true;
    int asked = 0;
    bool handleBackRequest() override {
        ++asked;
        if (!listOpen)
            return false;
        listOpen = false;
        return true;
    }
};

class BackRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        _navigation.emplace(std::make_unique<NavigationService>());
        _root = std::make_unique<QWidget>();
        _root->resize(800, 600);
        nav().attach(_root.get());
        _root->show();
        nav().setRoutes({RouteEntry{"/home", [](const RouteSettings&) { return new Page; }, {}, {}},
                         RouteEntry{"/keep", [](const RouteSettings&) { return new KeepingPage; }, {}, {}},
                         RouteEntry{"/detail", [](const RouteSettings&) { return new Page; }, {}, {}}});
        nav().offAllNamed("/home");
    }
    void TearDown() override {
        _navigation.reset();
        _root.reset();
        flushDeletes();
    }
    static NavigationService& nav() { return NavigationService::current(); }
    static Page* top() { return dynamic_cast<Page*>(nav().currentPage()); }

    std::optional<ScopedOverride<NavigationService>> _navigation;
    std::unique_ptr<QWidget> _root;
};

struct Gesture {
    const char* name;
    std::function<void(Page&)> send;
};

const Gesture kGestures[] = {
    {"Escape in the text field", [](Page& p) { QTest::keyClick(p.field, Qt::Key_Escape); }},
    {"Escape on the page", [](Page& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
    {"the Back key", [](Page& p) { QTest::keyClick(p.field, Qt::Key_Back); }},
    {"the back button over a widget that takes every press",
     [](Page& p) { QTest::mouseClick(p.swallower, Qt::BackButton); }},
    {"the back button over the text field", [](Page& p) { QTest::mouseClick(p.field, Qt::BackButton); }},
};

TEST_F(BackRequestTest, everyBackGesturePopsThePushedPageOnce) {
    for (const Gesture& gesture : kGestures) {
        SCOPED_TRACE(gesture.name);
        nav().offAllNamed("/home");
        nav().toNamed("/detail");
        nav().toNamed("/detail");
        ASSERT_EQ(nav().stack(), (QStringList{"/home", "/detail", "/detail"}));
        Page* page = top();
        ASSERT_NE(page, nullptr);
        const int pressesBefore = page->swallower->presses;
        gesture.send(*page);
        EXPECT_EQ(nav().stack(), (QStringList{"/home", "/detail"})) << "one request, one page";
        EXPECT_EQ(page->swallower->presses, pressesBefore) << "the back button is no tap";
        flushDeletes();
        gesture.send(*top());
        EXPECT_EQ(nav().stack(), QStringList{"/home"});
        flushDeletes();
    }
}

TEST_F(BackRequestTest, aHeldKeyAsksOnceAndTheFirstPageStays) {
    nav().toNamed("/detail");
    nav().toNamed("/detail");
    Page* page = top();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(page->field, &first);
    QCoreApplication::sendEvent(page->field, &repeat);
    QCoreApplication::sendEvent(page->field, &repeat);
    EXPECT_EQ(nav().stack(), (QStringList{"/home", "/detail"}));
    flushDeletes();
    QTest::keyClick(top(), Qt::Key_Escape);
    QTest::keyClick(top(), Qt::Key_Escape);
    EXPECT_EQ(nav().stack(), QStringList{"/home"}) << "back on the first page is ignored";
}

TEST_F(BackRequestTest, anOpenOverlayClosesBeforeThePageIsAsked) {
    nav().toNamed("/keep");
    auto* page = dynamic_cast<KeepingPage*>(nav().currentPage());
    ASSERT_NE(page, nullptr);
    auto* content = new QWidget;
    content->setMinimumSize(200, 100);
    OverlayHandle* handle = nav().showDialog(content);
    auto result = dialogResult(handle);
    QTest::mouseClick(page->swallower, Qt::BackButton);
    EXPECT_FALSE(test::await(std::move(result)).isValid());
    EXPECT_FALSE(nav().isOverlayOpen());
    EXPECT_EQ(page->asked, 0);
    EXPECT_EQ(nav().currentRoute(), "/keep");
}

TEST_F(BackRequestTest, aPageThatDealtWithTheRequestStaysAndIsLeftByTheNextOne) {
    nav().toNamed("/keep");
    auto* page = dynamic_cast<KeepingPage*>(nav().currentPage());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->swallower, Qt::BackButton);
    EXPECT_FALSE(page->listOpen);
    EXPECT_EQ(nav().stack(), (QStringList{"/home", "/keep"}));
    QTest::keyClick(page->field, Qt::Key_Escape);
    EXPECT_EQ(page->asked, 2);
    EXPECT_EQ(nav().stack(), QStringList{"/home"});
}

TEST_F(BackRequestTest, theSecondPressOfADoubleClickIsNoNewPressOutsideTextFields) {
    Page* page = top();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_root.get()));
    // Through the window, as the system sends it: press, release, then the double click.
    const QPoint onSwallower = page->swallower->mapTo(_root.get(), page->swallower->rect().center());
    QTest::mouseDClick(_root->windowHandle(), Qt::LeftButton, {}, onSwallower);
    EXPECT_EQ(page->swallower->presses, 1);

    page->field->setText(QStringLiteral("two words"));
    const QPoint onField = page->field->mapTo(_root.get(), QPoint(8, page->field->height() / 2));
    QTest::mouseDClick(_root->windowHandle(), Qt::LeftButton, {}, onField);
    EXPECT_EQ(page->field->selectedText(), QStringLiteral("two")) << "a text field selects a word";
}

} // namespace
} // namespace lumaret
