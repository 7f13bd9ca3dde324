/*
 * Checks how the shelf controller follows events from other modules: signing in deletes the
 * registered controller, a claimed book reloads a shelf that exists, and a lazily registered shelf
 * that was never built stays unbuilt. The fixture signs in as kFullShelf, whose shelf the sample
 * service answers with 12 books, and shelfCalls counts requests to the shelf list.
 */
#include "modules/auth/data/repositories/auth_repository.h"
#include "modules/auth/presentation/controllers/login_controller.h"
#include "shared/widgets/claim_book_controller.h"

#include "tests/app/modules/shelf/presentation/controllers/shelf_test_app.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

const test::SampleService::Account kFullShelf{QStringLiteral("fullshelf@lumaret.test"),
                                              QStringLiteral("Lumaret-Full-2568")};

class ShelfJoinsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.service.isRunning()) << env.service.errorString().toStdString(); }
    int shelfCalls() const {
        return static_cast<int>(env.requests(QStringLiteral("/q58/v1/q58i075-my-shelf")).size());
    }

    test::ShelfTestApp env{kFullShelf};
};

TEST_F(ShelfJoinsTest, signInDeletesTheRegisteredShelf) {
    // QPointer turns null when the controller is deleted, which the sign-in must do.
    QPointer<ShelfController> old(&env.registerController());
    LoginController login(std::make_unique<AuthRepository>());
    test::await(login.login(kFullShelf.username, kFullShelf.password));
    EXPECT_TRUE(old.isNull());
    EXPECT_FALSE(Registry::instance().isRegistered<ShelfController>());
}

TEST_F(ShelfJoinsTest, aClaimReloadsTheShelf) {
    ShelfController& shelf = env.registerController();
    // Registering starts the first shelf load; waiting until it has finished keeps it apart from
    // the reload.
    ASSERT_TRUE(test::spinUntil([&] { return shelfCalls() == 1 && !shelf.isLoadingMyBooks.value(); }));
    ClaimBookController claim;
    test::await(claim.claim(QStringLiteral("LMFREE000001")));
    ASSERT_TRUE(claim.errorText.value().isEmpty()) << claim.errorText.value().toStdString();
    // Right after the claim the shelf still shows the 12 books of the first load; the reload
    // follows as a second request.
    ASSERT_EQ(shelf.myBooks.value().size(), 12);
    ASSERT_TRUE(test::spinUntil([&] { return shelfCalls() == 2 && !shelf.isLoadingMyBooks.value(); }));
    // The claimed book is on the shelf now.
    EXPECT_EQ(shelf.myBooks.value().size(), 13);
}

// A shelf registered by a route but not made yet reads the claimed book when it is first made.
TEST_F(ShelfJoinsTest, aClaimLeavesAShelfThatIsNotMadeYetAlone) {
    // lazyPut stores only the factory; the controller is built only when something asks for it.
    Registry::instance().lazyPut<ShelfController>(
        [] { return std::make_unique<ShelfController>(std::make_unique<ShelfRepository>()); });
    ClaimBookController claim;
    test::await(claim.claim(QStringLiteral("LM1234567890")));
    ASSERT_TRUE(claim.errorText.value().isEmpty()) << claim.errorText.value().toStdString();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Ten rounds of events later the claim has neither built the controller nor sent a shelf
    // request.
    EXPECT_FALSE(Registry::instance().isPrepared<ShelfController>());
    EXPECT_EQ(shelfCalls(), 0);
}

} // namespace
} // namespace lumaret
