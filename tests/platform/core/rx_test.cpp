/*
 * Checks that set notifies subscribers only when the value changes while refresh and update always
 * notify, and that a subscription tied to a QObject context ends with that context, whichever of
 * the two is destroyed first.
 */
#include "platform/observable/rx.h"

#include <gtest/gtest.h>

#include <QList>
#include <QObject>

#include <memory>

namespace lumaret {
namespace {

TEST(RxTest, setNotifiesOnlyOnChangeRefreshAlways) {
    Rx<int> value(1);
    QObject context;
    QList<int> seen;
    value.subscribe(&context, [&](const int& v) { seen << v; });
    value.set(1);
    value.set(2);
    value.set(2);
    value.refresh();
    value.update([](int& v) { v += 3; });
    // set(1) matches the start value and the second set(2) repeats it, so only set(2), refresh and
    // update (2 + 3) notify.
    EXPECT_EQ(seen, (QList<int>{2, 2, 5}));
    EXPECT_EQ(value.value(), 5);
}

TEST(RxTest, subscriptionDiesWithItsContext) {
    Rx<QString> value;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    value.subscribe(context.get(), [&](const QString&) { ++calls; });
    value.set("a");
    context.reset();
    value.set("b");
    EXPECT_EQ(calls, 1);
}

TEST(RxTest, valueDestroyedBeforeContextIsHarmless) {
    QObject context;
    int calls = 0;
    {
        Rx<int> value;
        value.subscribe(&context, [&](const int&) { ++calls; });
        value.set(3);
    }
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace lumaret
