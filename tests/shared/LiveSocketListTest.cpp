#include "shared/LiveSocketList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shared/DalvantoSocket.h"

namespace {

std::vector<CDalvantoSocket*> Order(const CLiveSocketList& list) {
    std::vector<CDalvantoSocket*> order;
    list.ForEach([&](CDalvantoSocket* socket) { order.push_back(socket); });
    return order;
}

}  // namespace

TEST(LiveSocketListTest, OrderFollowsActivity) {
    CLiveSocketList list;
    CDalvantoSocket a, b, c;
    CLiveSocketList::Position pa, pb, pc;
    list.Add(&a, &pa);
    list.Add(&b, &pb);
    list.Add(&c, &pc);
    EXPECT_EQ(Order(list), (std::vector<CDalvantoSocket*>{&a, &b, &c}));
    list.Touch(&a, pa);
    EXPECT_EQ(Order(list), (std::vector<CDalvantoSocket*>{&b, &c, &a}));
    list.Remove(&c, &pc);
    EXPECT_FALSE(pc.valid);
    list.Touch(&c, pc);  // no stored position: stays out
    EXPECT_EQ(Order(list), (std::vector<CDalvantoSocket*>{&b, &a}));
    list.Remove(&b);  // by value
    EXPECT_EQ(Order(list), (std::vector<CDalvantoSocket*>{&a}));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_GT(list.GetLastChange().GetTime(), 0);
}

TEST(LiveSocketListTest, EngineSocketsBelongToTheEngineListForTheirLife) {
    size_t before = g_engineSocketList.GetCount();
    auto first = std::make_unique<CDalvantoSocket>();
    auto second = std::make_unique<CDalvantoSocket>();
    EXPECT_EQ(g_engineSocketList.GetCount(), before + 2);
    first->Touch();
    EXPECT_EQ(Order(g_engineSocketList).back(), first.get());
    first.reset();
    second.reset();
    EXPECT_EQ(g_engineSocketList.GetCount(), before);
}

TEST(LiveSocketListTest, DeadSocketsAreNotRemoved) {
    CLiveSocketList list;
    alignas(CDalvantoSocket) unsigned char storage[sizeof(CDalvantoSocket)];
    auto* socket = new (storage) CDalvantoSocket;
    list.Add(socket);
    socket->~CDalvantoSocket();
    list.Remove(socket);  // only a living socket may be looked for
    EXPECT_EQ(list.GetCount(), 1u);
}
