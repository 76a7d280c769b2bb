#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Listeners.h"

using common::ListenerList;

namespace {

TEST(Listeners, CalledInOrderUnderIdsThatAreNeverReused) {
    ListenerList<> list;
    std::string calls;
    int a = list.Add([&] { calls += 'a'; });
    int b = list.Add([&] { calls += 'b'; });
    EXPECT_TRUE(list.Remove(a));
    EXPECT_FALSE(list.Remove(a));
    int c = list.Add([&] { calls += 'c'; });
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_FALSE(list.Remove(12345));
    for (auto& fn : list.Snapshot()) fn();
    EXPECT_EQ(calls, "bc");
    EXPECT_EQ(list.Size(), 2u);
}

TEST(Listeners, ASnapshotIsNotChangedByListenersThatAddOrRemove) {
    ListenerList<> list;
    std::string calls;
    int second = 0;
    list.Add([&] {
        calls += '1';
        list.Remove(second);
        list.Add([&] { calls += 'n'; });
    });
    second = list.Add([&] { calls += '2'; });
    for (auto& fn : list.Snapshot()) fn();
    EXPECT_EQ(calls, "12");
    calls.clear();
    for (auto& fn : list.TakeAll()) fn();
    EXPECT_EQ(calls, "1n");
    EXPECT_EQ(list.Size(), 1u);  // the one the first listener added while taken
}

}  // namespace
