// SOCKS CONNECT streams through the engine's kernel relay: a bulk answer arrives whole, every byte
// is booked to the client's user, and the session ends with the client.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "shared/records/SocksProxy.h"
#include "shared/socketcore/LiveSocketList.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

class SocksTest : public test::CEngineSuite {
  protected:
    static CProxy* AddSocks() {
        auto socks = std::make_unique<CSocksProxy>();
        socks->m_port = test::FreePort();
        socks->m_name = "socks " + std::to_string(socks->m_port);
        socks->m_bindMode = CProxy::kBindOwnAddress;
        socks->m_bindAddress = "127.0.0.1";
        return s_engine->Add(std::move(socks));
    }
};

bool SendAll(int fd, const std::string& data) {
    for (size_t sent = 0; sent < data.size();) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads `length` bytes, or what came before the end.
std::string ReadExactly(int fd, size_t length) {
    std::string data(length, '\0');
    size_t got = 0;
    while (got < length) {
        ssize_t n = recv(fd, data.data() + got, length - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return data;
}

std::string ReadToEnd(int fd) {
    std::string data;
    char buffer[1 << 16];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        data.append(buffer, static_cast<size_t>(n));
    return data;
}

// The server counts what the client sent up to its end, then sends the file: the answer comes only
// once the client's request has gone through the relay, and the stream is large enough to be carried
// by the kernel pipe rather than by the first copied read.
TEST_F(SocksTest, BulkStreamArrivesWholeIsBookedToTheUserAndEnds) {
    constexpr size_t kRequest = 300000, kFile = 60 * 1024 * 1024;
    std::mt19937 random(53);
    std::string file(kFile, '\0');
    for (char& c : file)
        c = static_cast<char>(random());
    std::string path = s_engine->Root().Path() + "/answer.bin";
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    std::string request(kRequest, 'r');

    int serverPort = test::FreePort();
    test::CPeer server("exec socat -t 60 TCP-LISTEN:" + std::to_string(serverPort) +
                       ",bind=127.0.0.1,reuseaddr SYSTEM:'wc -c; cat \"" + path + "\"'");
    ASSERT_TRUE(server.WaitListening(serverPort));
    CProxy* socks = AddSocks();
    ASSERT_TRUE(socks->m_running);
    const size_t socketsBefore = EngineSocketList().GetCount();
    uint64_t fromClient = Booked(CUser::kBytesFromClient), toServer = Booked(CUser::kBytesToServer);
    uint64_t fromServer = Booked(CUser::kBytesFromServer), toClient = Booked(CUser::kBytesToClient);

    int fd = test::ConnectLoopback(socks->m_port);
    ASSERT_GE(fd, 0);
    const std::string greeting("\x05\x01\x00", 3);
    std::string connect("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    connect.push_back(static_cast<char>(serverPort >> 8));
    connect.push_back(static_cast<char>(serverPort & 0xFF));
    ASSERT_TRUE(SendAll(fd, greeting));
    ASSERT_EQ(ReadExactly(fd, 2), std::string("\x05\x00", 2));
    // The request's first bytes come right behind the CONNECT, before its reply.
    ASSERT_TRUE(SendAll(fd, connect + request.substr(0, 1000)));
    std::string reply = ReadExactly(fd, 10);
    ASSERT_EQ(reply.size(), 10u);
    ASSERT_EQ(reply.substr(0, 2), std::string("\x05\x00", 2));
    ASSERT_TRUE(SendAll(fd, request.substr(1000)));
    shutdown(fd, SHUT_WR);
    std::string answer = ReadToEnd(fd);
    close(fd);

    std::string expected = std::to_string(kRequest) + "\n" + file;
    ASSERT_EQ(answer.size(), expected.size());
    EXPECT_TRUE(answer == expected) << "the answer arrived changed";

    // The session ends with its client, and its last bytes are booked then.
    EXPECT_TRUE(test::WaitFor([&] { return EngineSocketList().GetCount() == socketsBefore; }, 10000))
        << EngineSocketList().GetCount() << " sockets, " << socketsBefore << " before";
    uint64_t negotiatedIn = greeting.size() + connect.size(), negotiatedOut = 2 + reply.size();
    EXPECT_TRUE(test::WaitFor(
        [&] { return Booked(CUser::kBytesToClient) - toClient == negotiatedOut + answer.size(); }, 10000));
    EXPECT_EQ(Booked(CUser::kBytesFromClient) - fromClient, negotiatedIn + kRequest);
    EXPECT_EQ(Booked(CUser::kBytesToServer) - toServer, kRequest);
    EXPECT_EQ(Booked(CUser::kBytesFromServer) - fromServer, answer.size());
    EXPECT_EQ(Booked(CUser::kBytesToClient) - toClient, negotiatedOut + answer.size());
}

}  // namespace
