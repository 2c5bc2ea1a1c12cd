// Finding the owner of a TCP socket's far end in the kernel's socket table, and on real sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/SocketOwner.h"

namespace {

// Takes the port in host order and stores it in network order, as bind and connect need it. The
// address must be dotted IPv4 text, since the result of inet_pton is not looked at.
sockaddr_in Endpoint(const char* address, uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    inet_pton(AF_INET, address, &endpoint.sin_addr);
    return endpoint;
}

constexpr const char* kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

}  // namespace

TEST(SocketOwner, FindsTheLineOfBothEnds) {
    std::string table =
        std::string(kHeading) +
        // 127.0.0.1:10712 listening, owned by 65534
        "   0: 0100007F:29D8 00000000:0000 0A 00000000:00000000 00:00000000 00000000 65534 0 1 1\n"
        // 127.0.0.1:10712 <- 127.0.0.1:40000, the accepted end, owned by 1000
        "   1: 0100007F:29D8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000 0 2 1\n"
        // the engine's own end
        "   2: 0100007F:9C40 0100007F:29D8 01 00000000:00000000 00:00000000 00000000     0 0 3 1\n";
    sockaddr_in listener = Endpoint("127.0.0.1", 10712), engine = Endpoint("127.0.0.1", 40000);
    EXPECT_EQ(socketowner::FindOwner(table, listener, engine), 1000u);
    // Swapping the ends selects row 2. Its uid 0 is a real owner and must stay distinct from
    // nullopt.
    EXPECT_EQ(socketowner::FindOwner(table, engine, listener), 0u);
    EXPECT_EQ(socketowner::FindOwner(table, listener, Endpoint("127.0.0.1", 40001)), std::nullopt);
    EXPECT_EQ(socketowner::FindOwner(table, Endpoint("127.0.0.2", 10712), engine), std::nullopt);
}

TEST(SocketOwner, MalformedLinesMatchNothing) {
    sockaddr_in listener = Endpoint("127.0.0.1", 10712), engine = Endpoint("127.0.0.1", 40000);
    // Each socket row is the matching row with one thing spoilt. The overlong address still has
    // the value 0100007F when read as a number, so its digit count has to matter too.
    const char* lines[] = {
        "   1: 0100007F:29D8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000\n",          // no uid
        "   1: 0100007F:29D8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 -1 0\n",     // bad uid
        "   1: 0100007F:29D8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 12x 0\n",    // bad uid
        "   1: 0100007F29D8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 5 0\n",       // no colon
        "   1: 0100007G:29D8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 5 0\n",      // not hex
        "   1: 00000100007F:29D8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 5 0\n",  // too long
        "",
        "\n\n\n",
    };
    for (const char* line : lines)
        EXPECT_EQ(socketowner::FindOwner(std::string(kHeading) + line, listener, engine), std::nullopt)
            << line;
    EXPECT_EQ(socketowner::FindOwner("", listener, engine), std::nullopt);
}

TEST(SocketOwner, ThePeerOfARealConnection) {
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Endpoint("127.0.0.1", 0);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Port 0 let the kernel choose a free port. getsockname writes the chosen one back into
    // address, which connect then uses.
    socklen_t length = sizeof address;
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    listen(server, 1);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // This process made both sockets, so the far end's owner is its own effective user. accept is
    // not called: the listen backlog is enough for connect to succeed.
    EXPECT_EQ(socketowner::PeerOwner(client), geteuid());
    EXPECT_EQ(socketowner::PeerOwner(server), std::nullopt);  // not connected
    close(client);
    close(server);
}
