// Stopping and restarting the services while clients keep connecting: once a stop returns nothing
// listens on the services' ports any more, and a restart always gets them back, whatever waits in
// TIME-WAIT on them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/WWWProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

TEST(ServiceRestartTest, StopFreesThePortAndRestartGetsItBackUnderLoad) {
    int originPort = 0;
    int origin = test::BindLoopback(SOCK_STREAM, originPort);
    ASSERT_EQ(listen(origin, 4096), 0);
    test::CEngineUnderTest engine;
    auto mapping = std::make_unique<CTCPMapProxy>();
    mapping->m_remoteHost = "127.0.0.1";
    mapping->m_remotePort = originPort;
    std::vector<std::unique_ptr<CProxy>> records;
    records.push_back(std::move(mapping));
    records.push_back(std::make_unique<CWWWProxy>());
    records.push_back(std::make_unique<CSocksProxy>());
    std::vector<int> ports;
    for (auto& record : records) {
        record->m_port = test::FreePort();
        record->m_name = "busy " + std::to_string(record->m_port);
        record->m_bindMode = CProxy::kBindOwnAddress;
        record->m_bindAddress = "127.0.0.1";
        ports.push_back(record->m_port);
        ASSERT_TRUE(engine.Add(std::move(record))->m_running);
    }

    // Clients that connect, send and close, over and over.
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int port : ports) {
        clients.emplace_back([&stop, port] {
            while (!stop) {
                int fd = test::ConnectLoopback(port);
                if (fd < 0) continue;
                // Refused by the proxies, which close first: their side waits in TIME-WAIT.
                timeval patience{0, 200000};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
                send(fd, "x\r\n\r\n", 5, MSG_NOSIGNAL);
                char buffer[512];
                while (recv(fd, buffer, sizeof buffer, 0) > 0) {
                }
                close(fd);
            }
        });
    }
    for (int round = 0; round < 100; ++round) {
        bool listening = false;
        std::vector<std::string> notStarted;
        engine.OnEngineThread([&] {
            EngineApp().Proxies()->StopAll();
            for (int port : ports)
                listening = listening || test::IsListening(port);
            notStarted = EngineApp().Proxies()->StartAll();
        });
        ASSERT_FALSE(listening) << "round " << round;
        ASSERT_TRUE(notStarted.empty()) << "round " << round;
        engine.OnEngineThread([&] { notStarted = EngineApp().Proxies()->RestartAll(); });
        ASSERT_TRUE(notStarted.empty()) << "round " << round;
    }
    stop = true;
    for (std::thread& client : clients)
        client.join();
    close(origin);
}

}  // namespace
