// A server side taken from a listener instead of connected: it counts as a finished connect to the
// caller's address and gets that connection's notices; with nobody calling it stays unused.
#include "engine/services/ProxyServerSocket.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/shared/SocketPeers.h"

namespace {

// Reads what arrives itself: the service's booking is not under test.
class CInboundSocket : public CProxyServerSocket {
  public:
    CInboundSocket() : CProxyServerSocket(nullptr, nullptr) {}
    void OnReceive(int) override {
        char buffer[256];
        int n;
        while ((n = Receive(buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(int) override { closed = true; }

    std::string received;
    bool closed = false;
};

TEST(ProxyServerSocketTest, AcceptFromTakesTheCallerAsAConnectedServer) {
    CASocket listener;
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen());
    std::string address;
    UINT port = 0;
    ASSERT_TRUE(listener.GetSockName(address, port));

    CInboundSocket server;
    EXPECT_FALSE(server.AcceptFrom(listener)) << "nobody called yet";
    EXPECT_FALSE(server.IsConnectStarted());
    EXPECT_FALSE(server.IsOpen());

    int caller = test::ConnectLoopback(static_cast<int>(port));
    ASSERT_GE(caller, 0);
    sockaddr_in callerAddress{};
    socklen_t length = sizeof callerAddress;
    getsockname(caller, reinterpret_cast<sockaddr*>(&callerAddress), &length);

    ASSERT_TRUE(server.AcceptFrom(listener));
    EXPECT_TRUE(server.IsConnectStarted());
    EXPECT_TRUE(server.IsConnectDone());
    EXPECT_TRUE(server.IsConnected());
    EXPECT_TRUE(server.IsOpen());
    EXPECT_EQ(server.GetServerHost(), "127.0.0.1");
    EXPECT_EQ(server.GetServerPort(), ntohs(callerAddress.sin_port));

    // The caller's bytes and its close reach the taken socket as notices.
    ASSERT_EQ(send(caller, "inbound", 7, 0), 7);
    EXPECT_TRUE(PumpUntil([&] { return server.received == "inbound"; })) << server.received;
    char answer[4] = {};
    ASSERT_EQ(server.CASocket::Send("back", 4), 4);
    EXPECT_EQ(recv(caller, answer, sizeof answer, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(answer, 4), "back");
    close(caller);
    EXPECT_TRUE(PumpUntil([&] { return server.closed; }));
}

}  // namespace
