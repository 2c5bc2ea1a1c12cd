#include "engine/services/DatagramSessions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bound = CDatagramSessions::Bound;

// Sessions are told apart by address only: numbered slots stand for them.
struct Sessions {
    CDatagramSessions sessions;
    int slots[128] = {};
    const void* operator[](int i) const { return &slots[i]; }
    // Adds session `i` of `client` when there is room; what making room gave.
    CDatagramSessions::Room Start(int i, const std::string& client) {
        CDatagramSessions::Room room = sessions.MakeRoom(client);
        if (room.admitted) sessions.Add(&slots[i], client);
        return room;
    }
};

TEST(DatagramSessionsTest, ABoundEndsTheOldestUnansweredOrRefuses) {
    struct Case {
        const char* what;
        // Sessions 0.. started in order by these clients; those listed in `answered` had answers.
        std::vector<std::string> clients;
        std::vector<int> answered;
        std::string next;
        bool admitted;
        int evicted;  // -1: none
        Bound reached;
    };
    // Bounds: 3 per client, 5 for the service.
    const Case cases[] = {
        {"room left", {"a", "a"}, {}, "a", true, -1, Bound::none},
        {"client's oldest goes", {"a", "b", "a", "a"}, {}, "a", true, 0, Bound::client},
        {"answered ones stay", {"a", "a", "a"}, {0}, "a", true, 1, Bound::client},
        {"all answered: refused", {"a", "a", "a"}, {0, 1, 2}, "a", false, -1, Bound::client},
        {"another client still gets room", {"a", "a", "a"}, {}, "b", true, -1, Bound::none},
        {"service's oldest of any client", {"a", "b", "b", "c", "c"}, {}, "d", true, 0, Bound::service},
        {"service skips answered", {"a", "b", "b", "c", "c"}, {0, 1}, "d", true, 2, Bound::service},
        {"service all answered", {"a", "b", "b", "c", "c"}, {0, 1, 2, 3, 4}, "d", false, -1, Bound::service},
    };
    for (const Case& c : cases) {
        Sessions s{CDatagramSessions(3, 5)};
        for (size_t i = 0; i < c.clients.size(); ++i)
            ASSERT_TRUE(s.Start(static_cast<int>(i), c.clients[i]).admitted) << c.what;
        for (int i : c.answered)
            s.sessions.Answered(s[i]);
        size_t before = s.sessions.Count();
        CDatagramSessions::Room room = s.Start(60, c.next);
        // The evicted one counts until its worker has closed it.
        EXPECT_EQ(s.sessions.Count(), before + (c.admitted ? 1 : 0)) << c.what;
        if (room.evicted) s.sessions.Remove(room.evicted);
        EXPECT_EQ(room.admitted, c.admitted) << c.what;
        EXPECT_EQ(room.evicted, c.evicted < 0 ? nullptr : s[c.evicted]) << c.what;
        EXPECT_EQ(room.reached, c.reached) << c.what;
        EXPECT_EQ(room.report, c.reached != Bound::none) << c.what;
        // Once the evicted one has closed, the new one counted: the bound holds.
        EXPECT_EQ(s.sessions.Count(), before + (c.admitted ? 1 : 0) - (c.evicted < 0 ? 0 : 1)) << c.what;
        EXPECT_LE(s.sessions.CountOf(c.next), 3u) << c.what;
        EXPECT_LE(s.sessions.Count(), 5u) << c.what;
    }
}

// A flood reports its bound once, however long it lasts, and again only after it has drained.
TEST(DatagramSessionsTest, AFloodReportsItsBoundOnce) {
    Sessions s{CDatagramSessions(4, 50)};
    int reports = 0;
    for (int i = 0; i < 40; ++i) {
        CDatagramSessions::Room room = s.Start(i, "flood");
        ASSERT_TRUE(room.admitted) << i;
        reports += room.report;
        if (room.evicted) s.sessions.Remove(room.evicted);
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(s.sessions.CountOf("flood"), 4u);
    // Drained to half: the next flood is news again.
    for (int slot : {36, 37, 38})
        s.sessions.Remove(s[slot]);
    EXPECT_EQ(s.sessions.CountOf("flood"), 1u);
    s.Start(50, "flood");
    s.Start(51, "flood");
    s.Start(52, "flood");
    CDatagramSessions::Room room = s.Start(53, "flood");
    EXPECT_TRUE(room.report);
    s.sessions.Remove(room.evicted);
    // Forgetting twice or forgetting an unknown session changes nothing.
    s.sessions.Remove(s[36]);
    s.sessions.Remove(s[63]);
    EXPECT_EQ(s.sessions.CountOf("flood"), 4u);
}

// Sessions ended for new ones hold their sockets until their workers close them: while too many
// are still closing, new senders are refused, so a flood's sockets stay bounded.
TEST(DatagramSessionsTest, SessionsStillClosingBoundTheFlood) {
    Sessions s{CDatagramSessions(4, 1000)};
    int admitted = 0;
    for (int i = 0; i < 100; ++i)
        admitted += s.Start(i, "flood").admitted;
    EXPECT_EQ(admitted, 4 + static_cast<int>(CDatagramSessions::kMaxClosing));
    EXPECT_EQ(s.sessions.CountOf("flood"), 4 + CDatagramSessions::kMaxClosing);
    // One closed: room for one more.
    s.sessions.Remove(s[0]);
    EXPECT_TRUE(s.Start(100, "flood").admitted);
    EXPECT_FALSE(s.Start(101, "flood").admitted);
    // Another client is not held up by the first one's closing sessions.
    EXPECT_TRUE(s.Start(102, "other").admitted);
}

}  // namespace
