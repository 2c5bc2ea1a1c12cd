// The engine's stop with connections still open: every owner ends its own sockets, so the stop
// needs no sweep over the live sockets at its end, and every peer sees its connection end.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/records/TCPMapProxy.h"
#include "shared/socketcore/ASocket.h"
#include "shared/socketcore/LiveSocketList.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

// True when the end of the connection came (an end of stream or a reset) after whatever was
// sent before it.
bool SeesEnd(int fd) {
    pollfd wait{fd, POLLIN, 0};
    char buffer[4096];
    while (poll(&wait, 1, 10000) == 1)
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
    return false;
}

TEST(EngineStopTest, StopEndsOpenConnectionsAndLeavesNoSocketBehind) {
    const size_t socketsBefore = CASocket::GetSocketCount();
    const size_t engineSocketsBefore = EngineSocketList().GetCount();
    // An origin that never answers: the kernel completes its connections, nobody accepts them.
    int originPort = 0;
    int origin = test::BindLoopback(SOCK_STREAM, originPort);
    ASSERT_EQ(listen(origin, 64), 0);
    constexpr int kMapped = 3;
    std::vector<int> peers;
    {
        test::CEngineUnderTest engine;
        auto mapping = std::make_unique<CTCPMapProxy>();
        mapping->m_name = "held";
        mapping->m_port = test::FreePort();
        mapping->m_bindMode = CProxy::kBindOwnAddress;
        mapping->m_bindAddress = "127.0.0.1";
        mapping->m_remoteHost = "127.0.0.1";
        mapping->m_remotePort = originPort;
        CProxy* map = engine.Add(std::move(mapping));
        ASSERT_TRUE(map->m_running);
        for (int i = 0; i < kMapped; ++i) {
            peers.push_back(test::ConnectLoopback(map->m_port));
            ASSERT_GE(peers.back(), 0);
            ASSERT_EQ(send(peers.back(), "x", 1, MSG_NOSIGNAL), 1);
        }
        // A configuration program, connected and not yet logged in.
        peers.push_back(test::ConnectLoopback(EngineApp().Settings().ConfigPort()));
        ASSERT_GE(peers.back(), 0);
        // Each mapped connection has its client and its server side, the program its connection.
        size_t held = engineSocketsBefore + 2 * kMapped + 1;
        ASSERT_TRUE(test::WaitFor([&] { return EngineSocketList().GetCount() >= held; }, 10000))
            << EngineSocketList().GetCount() << " of " << held;
    }
    EXPECT_EQ(EngineSocketList().GetCount(), engineSocketsBefore);
    EXPECT_EQ(CASocket::GetSocketCount(), socketsBefore);
    for (size_t i = 0; i < peers.size(); ++i) {
        EXPECT_TRUE(SeesEnd(peers[i])) << "peer " << i;
        close(peers[i]);
    }
    close(origin);
}

}  // namespace
