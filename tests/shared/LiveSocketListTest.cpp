/*
 * Checks the list that keeps sockets in order of activity, with the least recently active at the
 * front. A caller may hold a Position for its socket: Add fills it, Touch uses it to move the
 * socket to the back, and Remove clears it. The tests cover private lists, the engine-wide list
 * that sockets join on construction and leave on destruction, and use from several threads.
 */
#include "shared/socketcore/LiveSocketList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "shared/socketcore/DalvantoSocket.h"

namespace {

// Copies the walk order into a vector so that it can be compared as a whole.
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
    // Touching the first socket sends it to the back and leaves the order of the other two
    // unchanged.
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
    // Other sockets may already be on the shared list, so the counts are compared with this
    // starting value.
    size_t before = EngineSocketList().GetCount();
    auto first = std::make_unique<CDalvantoSocket>();
    auto second = std::make_unique<CDalvantoSocket>();
    EXPECT_EQ(EngineSocketList().GetCount(), before + 2);
    // The second socket was built later and stands at the back until this call moves the first one
    // behind it.
    first->Touch();
    EXPECT_EQ(Order(EngineSocketList()).back(), first.get());
    first.reset();
    second.reset();
    EXPECT_EQ(EngineSocketList().GetCount(), before);
}

TEST(LiveSocketListTest, DeadSocketsAreNotRemoved) {
    CLiveSocketList list;
    // Raw storage lets the destructor run while the memory stays in place, so the address on the
    // list is not reused by another object.
    alignas(CDalvantoSocket) unsigned char storage[sizeof(CDalvantoSocket)];
    auto* socket = new (storage) CDalvantoSocket;
    list.Add(socket);
    socket->~CDalvantoSocket();
    list.Remove(socket);  // only a living socket may be looked for
    EXPECT_EQ(list.GetCount(), 1u);
}

// Sockets mark their activity on their own threads while others come and go and the list is
// walked: no lock per mark, yet no race (ThreadSanitizer) and a whole list afterwards.
TEST(LiveSocketListTest, TouchesOnManyThreadsWhileTheListChanges) {
    constexpr int kThreads = 4, kRounds = 2000;
    CLiveSocketList list;
    std::atomic<bool> stop{false};
    std::vector<std::thread> touchers;
    for (int t = 0; t < kThreads; ++t)
        touchers.emplace_back([&] {
            CDalvantoSocket own;
            CLiveSocketList::Position position;
            list.Add(&own, &position);
            for (int n = 0; n < kRounds; ++n)
                list.Touch(&own, position);
            // Each thread takes its socket off the list before the socket and its Position go out
            // of scope.
            list.Remove(&own, &position);
        });
    std::thread churn([&] {
        CDalvantoSocket passing;
        while (!stop) {
            CLiveSocketList::Position position;
            list.Add(&passing, &position);
            size_t walked = 0;
            list.ForEach([&](CDalvantoSocket*) { ++walked; });
            // The passing socket is on the list during the walk, so at least one entry must be
            // seen whatever the other threads do.
            EXPECT_GE(walked, 1u);
            list.Remove(&passing, &position);
        }
    });
    for (std::thread& thread : touchers)
        thread.join();
    // Set after the touching threads are joined, so that the list keeps changing until the last of
    // them is done.
    stop = true;
    churn.join();
    EXPECT_EQ(list.GetCount(), 0u);
}
