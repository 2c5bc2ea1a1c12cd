// A server side's host name is looked up off its connection loop. The engine here runs on one CPU,
// so that every connection shares one loop: while the resolver takes its time over one mapping's
// name, another client of that loop is served; what the waiting client sent goes out in order once
// the name is in, and nowhere when the name fails.
#include <gtest/gtest.h>
#include <sched.h>

#include <poll.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/services/ConnectionLoop.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/socketcore/SocketHostNames.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

// Stands in for the system's resolver: every lookup waits until the test lets it answer; only
// "origin.slow" has an address.
class CSlowResolver {
  public:
    CSlowResolver() : m_state(std::make_shared<State>()) {
        CSocketHostNames::Clear();
        CSocketHostNames::SetLookup([state = m_state](const std::string& host) {
            std::unique_lock lock(state->mutex);
            ++state->asked;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
            return host == "origin.slow" ? std::string("127.0.0.1") : std::string();
        });
    }
    ~CSlowResolver() {
        Release();
        CSocketHostNames::SetLookup(nullptr);
        CSocketHostNames::Clear();
    }
    bool WaitAsked(int count) {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return m_state->asked >= count; });
    }
    void Release() {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int asked = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

class ServerNameTest : public test::CEngineSuite {
  protected:
    static void SetUpTestSuite() {
        // The engine's threads inherit this thread's single CPU: its connections share one loop.
        cpu_set_t cpus;
        if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
            int first = 0;
            while (!CPU_ISSET(first, &cpus))
                ++first;
            CPU_ZERO(&cpus);
            CPU_SET(first, &cpus);
            sched_setaffinity(0, sizeof cpus, &cpus);
        }
        test::CEngineSuite::SetUpTestSuite();
    }
    static CProxy* Map(const std::string& remoteHost, int remotePort) {
        auto mapping = LoopbackMapping<CUDPMapProxy>(test::FreePort(SOCK_DGRAM), remotePort);
        mapping->m_remoteHost = remoteHost;
        return s_engine->Add(std::move(mapping));
    }
    static bool Reported(const std::string& text) {
        for (const std::string& error : s_engine->ReportedErrors())
            if (error.find(text) != std::string::npos) return true;
        return false;
    }

    test::CUdpEcho m_echo;
};

TEST_F(ServerNameTest, AClientWaitingForANameHoldsUpNoOtherClientOfItsLoop) {
    ASSERT_EQ(CConnectionLoop::MaxLoops(), 1u);
    CSlowResolver resolver;
    CProxy* named = Map("origin.slow", m_echo.Port());
    CProxy* direct = Map("127.0.0.1", m_echo.Port());
    ASSERT_TRUE(named->m_running && direct->m_running);
    test::CUdpClient waiting(named->m_port);
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(waiting.Send(text));
    ASSERT_TRUE(resolver.WaitAsked(1));
    test::CUdpClient other(direct->m_port);
    other.Send("meanwhile");
    EXPECT_EQ(other.Next(), "meanwhile");
    EXPECT_EQ(CConnectionLoop::Count(), 1u);
    EXPECT_EQ(waiting.Next(0), "");
    resolver.Release();
    for (const char* text : {"one", "two", "three"})
        EXPECT_EQ(waiting.Next(), text);
    s_engine->Remove(named);
    s_engine->Remove(direct);
}

// What a Telnet user types behind the server's name, while the name is looked up, reaches the
// server once it is connected.
TEST_F(ServerNameTest, WhatIsTypedWhileTheNameIsLookedUpGoesToTheServer) {
    CSlowResolver resolver;
    int originPort = 0;
    int origin = test::BindLoopback(SOCK_STREAM, originPort);
    ASSERT_EQ(listen(origin, 4), 0);
    auto record = std::make_unique<CTelnetProxy>();
    record->m_name = "telnet";
    record->m_port = test::FreePort();
    record->m_bindMode = CProxy::kBindOwnAddress;
    record->m_bindAddress = "127.0.0.1";
    CProxy* telnet = s_engine->Add(std::move(record));
    ASSERT_TRUE(telnet->m_running);
    int user = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(telnet->m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(user, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string typed = "origin.slow:" + std::to_string(originPort) + "\r\ntyped ahead\r\n";
    ASSERT_EQ(send(user, typed.data(), typed.size(), 0), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(resolver.WaitAsked(1));
    resolver.Release();
    pollfd wait{origin, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 5000), 1);
    int server = accept(origin, nullptr, nullptr);
    std::string received;
    char buffer[256];
    for (wait.fd = server; received.find("\r\n") == std::string::npos && poll(&wait, 1, 5000) == 1;) {
        ssize_t n = recv(server, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(received, "typed ahead\r\n");
    close(server);
    close(user);
    close(origin);
    s_engine->Remove(telnet);
}

TEST_F(ServerNameTest, AFailedNameSendsNothingAndIsReported) {
    CSlowResolver resolver;
    CProxy* named = Map("nowhere.slow", m_echo.Port());
    test::CUdpClient waiting(named->m_port);
    waiting.Send("lost");
    ASSERT_TRUE(resolver.WaitAsked(1));
    resolver.Release();
    EXPECT_TRUE(test::WaitFor([] { return Reported("Unable to connect server socket to nowhere.slow"); }))
        << ::testing::PrintToString(s_engine->ReportedErrors());
    // The failed session sent nothing: the only answer is to what a session by address sends.
    CProxy* direct = Map("127.0.0.1", m_echo.Port());
    test::CUdpClient other(direct->m_port);
    other.Send("after");
    EXPECT_EQ(other.Next(), "after");
    EXPECT_EQ(waiting.Next(0), "");
    EXPECT_EQ(m_echo.Received(), 1);
    s_engine->Remove(named);
    s_engine->Remove(direct);
}

}  // namespace
