#include "engine/services/DatagramFloodFilter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/platform/LoopbackPorts.h"

namespace {

// A datagram socket on a free loopback port, with room for every datagram of the test.
struct Listener {
    int port = 0;
    int fd = test::BindLoopback(SOCK_DGRAM | SOCK_NONBLOCK, port);
    Listener() {
        int room = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) == 0 ||
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    ~Listener() { close(fd); }
    // The datagrams waiting, per sender address.
    std::map<std::string, unsigned> Drain() const {
        std::map<std::string, unsigned> got;
        char data[64];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        while (recvfrom(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&sender), &length) >= 0) {
            char text[INET_ADDRSTRLEN];
            ++got[inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text)];
            length = sizeof sender;
        }
        return got;
    }
};

void Send(const char* from, uint16_t port, unsigned count) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, from, &address.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    for (unsigned i = 0; i < count; ++i)
        sendto(fd, "q", 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
}

in_addr Address(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address;
}

// A flooding address loses most of its datagrams in the system while another's all arrive; once it
// has been quiet a while, its datagrams all arrive again.
TEST(DatagramFloodFilterTest, FiltersAFloodingAddressUntilItIsQuiet) {
    Listener listener;
    CDatagramFloodFilter filter;
    filter.Apply(listener.fd, 1000);
    EXPECT_EQ(filter.FilteredCount(), 0u);
    filter.NoteOverShare(Address("127.0.0.3"), 1000);
    filter.Apply(listener.fd, 1000);
    ASSERT_EQ(filter.FilteredCount(), 1u);

    const unsigned flood = 1600, expected = flood / CDatagramFloodFilter::kPassOneIn;
    Send("127.0.0.3", listener.port, flood);
    Send("127.0.0.2", listener.port, 20);
    std::map<std::string, unsigned> got = listener.Drain();
    EXPECT_EQ(got["127.0.0.2"], 20u);
    // One in kPassOneIn at random: far from none and from all.
    EXPECT_GT(got["127.0.0.3"], expected / 3);
    EXPECT_LT(got["127.0.0.3"], expected * 3);

    // Still flooding within the quiet time: still filtered.
    filter.NoteOverShare(Address("127.0.0.3"), 1500);
    filter.Apply(listener.fd, 1500 + CDatagramFloodFilter::kQuietMs);
    EXPECT_EQ(filter.FilteredCount(), 1u);
    filter.Apply(listener.fd, 1501 + CDatagramFloodFilter::kQuietMs);
    EXPECT_EQ(filter.FilteredCount(), 0u);
    Send("127.0.0.3", listener.port, 100);
    EXPECT_EQ(listener.Drain()["127.0.0.3"], 100u);
}

// Each of several flooding addresses is filtered, up to the most; the others pass whole.
TEST(DatagramFloodFilterTest, FiltersEachFloodingAddressUpToTheMost) {
    Listener listener;
    CDatagramFloodFilter filter;
    for (unsigned i = 0; i < CDatagramFloodFilter::kMostAddresses + 2; ++i)
        filter.NoteOverShare(Address(("127.0.1." + std::to_string(i + 1)).c_str()), 1000);
    filter.Apply(listener.fd, 1000);
    ASSERT_EQ(filter.FilteredCount(), CDatagramFloodFilter::kMostAddresses);
    Send("127.0.1.1", listener.port, 800);
    Send("127.0.1.8", listener.port, 800);
    Send("127.0.1.9", listener.port, 30);
    Send("127.0.0.2", listener.port, 30);
    std::map<std::string, unsigned> got = listener.Drain();
    EXPECT_LT(got["127.0.1.1"], 400u);
    EXPECT_LT(got["127.0.1.8"], 400u);
    EXPECT_EQ(got["127.0.1.9"], 30u);
    EXPECT_EQ(got["127.0.0.2"], 30u);
}

}  // namespace
