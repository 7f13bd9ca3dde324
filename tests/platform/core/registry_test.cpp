/*
 * Tests the Registry lifecycle. put runs onInit, and remove runs onClose before deleting; lazyPut
 * waits until the first find to build. Permanent entries survive a plain remove. Entries made
 * inside a BindingScope belong to that route and close newest first once no route still uses them.
 * Service and its subclasses record each hook call in the global events list, which SetUp clears.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace lumaret {
namespace {

// Shared by every Service instance, so the order of init and close calls across entries can be
// compared.
QStringList events;

struct Service : Controller {
    explicit Service(QString n = "service") : name(std::move(n)) {}
    void onInit() override { events << name + ":init"; }
    void onClose() override { events << name + ":close"; }
    QString name;
};
struct Shelf : Service {
    Shelf() : Service("shelf") {}
};
struct Login : Service {
    Login() : Service("login") {}
};
// Has no Controller base and no hooks, showing the registry holds any type.
struct Plain {
    int value = 7;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    void TearDown() override { registry.reset(); }
    Registry registry;
};

TEST_F(RegistryTest, putRunsOnInitAndRemoveRunsOnCloseBeforeDeleting) {
    registry.put(std::make_unique<Service>());
    EXPECT_EQ(events, QStringList{"service:init"});
    EXPECT_TRUE(registry.remove<Service>());
    EXPECT_EQ(events, (QStringList{"service:init", "service:close"}));
    EXPECT_FALSE(registry.isRegistered<Service>());
    EXPECT_EQ(registry.tryFind<Service>(), nullptr);
    EXPECT_THROW(registry.find<Service>(), RegistryError);
}

TEST_F(RegistryTest, lazyPutCreatesOnFirstFindOnlyOnce) {
    int made = 0;
    registry.lazyPut<Service>([&] {
        ++made;
        return std::make_unique<Service>();
    });
    EXPECT_TRUE(registry.isRegistered<Service>());
    EXPECT_FALSE(registry.isPrepared<Service>());
    EXPECT_TRUE(events.isEmpty());
    Service* first = registry.find<Service>();
    EXPECT_EQ(registry.find<Service>(), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(events, QStringList{"service:init"});
}

// A plain remove leaves a permanent entry and returns false, and putting the same type again
// throws; remove(true) forces the removal.
TEST_F(RegistryTest, permanentSurvivesPlainRemoveButNotForce) {
    registry.put(std::make_unique<Service>(), true);
    EXPECT_FALSE(registry.remove<Service>());
    EXPECT_TRUE(registry.isRegistered<Service>());
    EXPECT_THROW(registry.put(std::make_unique<Service>()), RegistryError);
    EXPECT_TRUE(registry.remove<Service>(true));
    EXPECT_FALSE(registry.isRegistered<Service>());
}

// /home lazily binds Shelf and asks again for Service, which keeps the permanent start-up one, so
// "other" is never built. The find builds Shelf, and /shelf then shares it. Releasing /home keeps
// Shelf, and only releasing /shelf as well removes it.
TEST_F(RegistryTest, routeBoundControllersGoWithTheLastRouteThatUsesThem) {
    registry.put(std::make_unique<Service>(), true); // a start-up service
    {
        Registry::BindingScope scope(registry, "/home");
        registry.lazyPut<Shelf>([] { return std::make_unique<Shelf>(); });
        registry.lazyPut<Service>([] { return std::make_unique<Service>("other"); });
    }
    registry.find<Shelf>();
    {
        Registry::BindingScope scope(registry, "/shelf");
        registry.lazyPut<Shelf>([] { return std::make_unique<Shelf>(); });
    }
    registry.releaseRoute("/home");
    EXPECT_TRUE(registry.isPrepared<Shelf>()) << "still used by /shelf";
    registry.releaseRoute("/shelf");
    EXPECT_FALSE(registry.isRegistered<Shelf>());
    EXPECT_TRUE(registry.isRegistered<Service>()) << "a binding asking again never binds a start-up service";
    EXPECT_EQ(registry.find<Service>()->name, "service");
}

// Entries close in reverse order of their puts, so Login closes before Service; Plain has no hook
// but still leaves with its route.
TEST_F(RegistryTest, releaseClosesNewestFirstAndPlainTypesWork) {
    {
        Registry::BindingScope scope(registry, "/login");
        registry.put(std::make_unique<Service>());
        registry.put(std::make_unique<Login>());
        registry.put(std::make_unique<Plain>());
    }
    EXPECT_EQ(registry.find<Plain>()->value, 7);
    events.clear();
    registry.releaseRoute("/login");
    EXPECT_EQ(events, (QStringList{"login:close", "service:close"}));
    EXPECT_FALSE(registry.isRegistered<Plain>());
}

// reset removes permanent entries too, closing them newest first as a route release does.
TEST_F(RegistryTest, resetRemovesPermanentEntriesNewestFirst) {
    registry.put(std::make_unique<Service>(), true);
    registry.put(std::make_unique<Login>(), true);
    events.clear();
    registry.reset();
    EXPECT_EQ(events, (QStringList{"login:close", "service:close"}));
}

} // namespace
} // namespace lumaret
