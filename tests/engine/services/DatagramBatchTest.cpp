#include "engine/services/DatagramBatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "shared/socketcore/ASocket.h"

namespace {

// Sends one datagram to `port` from a new socket of `from` (a new source port each time).
void SendFrom(const char* from, UINT port, const std::string& data) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, from, &address.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(data.size()));
    close(fd);
}

// A table of senders in the order they send: how many datagrams each address may start sessions
// with, batch by batch, and that every datagram arrives whole with its sender.
TEST(DatagramBatchTest, AFullBatchSharesOutPerAddress) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, unsigned>> sends;  // address, datagrams in a row
        // Per batch read: address -> datagrams within its share.
        std::vector<std::map<std::string, unsigned>> within;
    };
    const unsigned full = CDatagramBatch::kSize;
    std::vector<Case> cases = {
        {"a batch that drains shares nothing out",
         {{"127.0.0.1", 40}, {"127.0.0.2", 3}},
         {{{"127.0.0.1", 40}, {"127.0.0.2", 3}}}},
        {"a burst of one address that the buffer held is taken whole",
         {{"127.0.0.1", full + 5}},
         {{{"127.0.0.1", full}}, {{"127.0.0.1", 5}}}},
        {"another address amid a flood keeps all of its datagrams",
         {{"127.0.0.1", 30}, {"127.0.0.2", 2}, {"127.0.0.1", full}},
         {{{"127.0.0.1", full / 2}, {"127.0.0.2", 2}}, {{"127.0.0.1", 30 + 2}}}},
        {"many addresses share a full batch equally",
         {{"127.0.0.1", full / 2},
          {"127.0.0.2", 4},
          {"127.0.0.3", 4},
          {"127.0.0.4", 4},
          {"127.0.0.5", 4},
          {"127.0.0.6", 4},
          {"127.0.0.7", full / 2 - 20}},
         {{{"127.0.0.1", full / 7},
           {"127.0.0.2", 4},
           {"127.0.0.3", 4},
           {"127.0.0.4", 4},
           {"127.0.0.5", 4},
           {"127.0.0.6", 4},
           {"127.0.0.7", full / 7}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CASocket listener;
        ASSERT_TRUE(listener.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
        int room = 1 << 20;  // every datagram of a case waits
        ASSERT_TRUE(listener.SetSockOpt(SO_RCVBUF, &room, sizeof room));
        std::string address;
        UINT port = 0;
        ASSERT_TRUE(listener.GetSockName(address, port));
        unsigned serial = 0;
        for (auto [from, count] : c.sends)
            for (unsigned i = 0; i < count; ++i)
                SendFrom(from, port, std::string(from) + "#" + std::to_string(serial++));
        CDatagramBatch batch;
        for (const auto& expected : c.within) {
            unsigned count = batch.Receive(listener);
            ASSERT_GT(count, 0u);
            std::map<std::string, unsigned> within;
            for (unsigned i = 0; i < count; ++i) {
                char text[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, &batch.Sender(i).sin_addr, text, sizeof text);
                std::string data(batch.Data(i), static_cast<size_t>(batch.Length(i)));
                EXPECT_EQ(data.substr(0, data.find('#')), text);
                if (batch.WithinShare(i)) ++within[text];
            }
            EXPECT_EQ(within, expected);
        }
        EXPECT_EQ(batch.Receive(listener), 0u);
        EXPECT_TRUE(batch.Drained());
    }
}

// Once the system dropped datagrams for want of room, a flooding address gets at most the most share
// of the next full batch, however few others share it; then the full share again.
TEST(DatagramBatchTest, AfterDropsAFloodGetsTheMostShare) {
    CASocket listener;
    ASSERT_TRUE(listener.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    int room = 64 * 1024;  // a few hundred small datagrams
    ASSERT_TRUE(listener.SetSockOpt(SO_RCVBUF, &room, sizeof room));
    std::string address;
    UINT port = 0;
    ASSERT_TRUE(listener.GetSockName(address, port));
    for (int i = 0; i < 3000; ++i)
        SendFrom("127.0.0.1", port, "127.0.0.1#" + std::to_string(i));
    CDatagramBatch batch;
    std::vector<unsigned> within;
    while (unsigned count = batch.Receive(listener)) {
        within.push_back(0);
        for (unsigned i = 0; i < count; ++i)
            within.back() += batch.WithinShare(i);
        if (count < CDatagramBatch::kSize) break;
    }
    ASSERT_GE(within.size(), 2u);
    EXPECT_EQ(within[0], CDatagramBatch::kMostShare);
    EXPECT_EQ(within[1], CDatagramBatch::kSize);
}

}  // namespace
