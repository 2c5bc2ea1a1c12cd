// The LAN test without a display: its figures and buttons by rule, and its sends against a
// scripted engine on loopback: paced by the socket and by the answers (an engine that does not
// answer stops the sending), nothing lost, ended by Stop, hostile answers ending it without harm.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstring>
#include <string>

#include "monitor/core/LanTest.h"
#include "monitor/core/MonitorApp.h"
#include "monitor/core/VantorixProfile.h"
#include "shared/records/FrameReader.h"
#include "shared/records/MonitorCodes.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(LanTestRules, ResultTexts) {
    struct Case {
        uint64_t bytes;
        int64_t elapsedMs;
        QLocale locale;
        std::string text;
    } cases[] = {
        {1280000, 2500, kEnglish, "1,280,000 Bytes (500.00 KB/sec)"},
        {1280000, 2500, kGerman, "1.280.000 Bytes (500,00 KB/sec)"},
        {0, 0, kEnglish, "0 Bytes (0.00 KB/sec)"},
        {0, 123456, kEnglish, "0 Bytes (0.00 KB/sec)"},
        // No time passed counts as one millisecond.
        {10240, 0, kEnglish, "10,240 Bytes (10,000.00 KB/sec)"},
        // Past 4 GiB the count goes on.
        {5000000000ull, 1000, kEnglish, "5,000,000,000 Bytes (4,882,812.50 KB/sec)"},
        {(1ull << 32) + 10240, 4096000, kEnglish, "4,294,977,536 Bytes (1,024.00 KB/sec)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLanTest::ResultText(c.bytes, c.elapsedMs, c.locale), c.text)
            << c.bytes << " " << c.elapsedMs;
}

TEST(LanTestRules, ButtonsFollowRunningAndState) {
    struct Case {
        bool running;
        int32_t state;
        LanTestControls controls;
    } cases[] = {
        {false, kStateNotReachable, {true, true, false, false, true}},
        {false, kStateReachable | kStateOwnLink, {true, true, false, false, true}},
        {false, kStateEngineUnreachable, {true, false, false, false, false}},
        {false, kStateDialling, {true, false, false, false, false}},
        {true, kStateReachable, {false, false, true, true, true}},
        {true, kStateDialling | kStateNotReachable, {false, false, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLanTest::ControlsFor(c.running, c.state), c.controls) << c.running << " " << c.state;
}

// The engine's end: echoes every 2009 as 1007 of the same length, or answers with `answer` instead.
// While `silent` it reads and owes the answers.
class EchoEngine {
  public:
    EchoEngine() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QTcpSocket::readyRead, [this] { Read(); });
        });
        vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
        vantorix::SetInt("Setup", "Port", m_server.serverPort());
    }
    void Read() {
        if (!m_peer) return;
        QByteArray bytes = m_peer->readAll();
        m_reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                      [this](std::string_view payload) {
                          if (payload.substr(0, 5) != std::string_view("2009\0", 5)) return true;
                          ++m_tests;
                          if (payload.size() != CLanTest::kFrameBytes) ++m_oddSizes;
                          if (!m_answer.empty()) {
                              m_peer->write(m_answer.data(), static_cast<qint64>(m_answer.size()));
                              if (m_closeAfterAnswer) m_peer->disconnectFromHost();
                              return !m_closeAfterAnswer;
                          }
                          ++m_owed;
                          if (!m_silent) PayOwed();
                          return true;
                      });
    }
    void PayOwed() {
        std::string answer(CLanTest::kFrameBytes, '\0');
        std::memcpy(answer.data(), "1007 1 +", 8);
        std::string frame = CFrameReader::Frame(answer);
        for (; m_owed > 0; --m_owed)
            m_peer->write(frame.data(), static_cast<qint64>(frame.size()));
    }
    void Answer() {
        m_silent = false;
        PayOwed();
    }

    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
    CFrameReader m_reader;
    bool m_silent = false;
    std::string m_answer;
    bool m_closeAfterAnswer = false;
    int64_t m_tests = 0;
    int64_t m_owed = 0;
    int64_t m_oddSizes = 0;
};

struct Fixture {
    Fixture() { app.MaintainConnection(); }
    bool Connected() {
        return WaitUntil([&] { return app.Socket() && app.Socket()->IsConnected() && engine.m_peer; });
    }
    // The bytes sent no longer change for a while.
    bool SendingStops() {
        return WaitUntil([&] {
            uint64_t before = test.BytesSent();
            WaitUntil([] { return false; }, 300);
            return test.BytesSent() == before;
        });
    }

    // The event loop before any socket.
    QCoreApplication& qt = TestApplication();
    TempRoot root;
    EchoEngine engine;
    CMonitorApp app{root.Path()};
    CLanTest test{app, kEnglish};
};

TEST(LanTest, PacedByTheSocketAndTheAnswersAnsweredInFullEndedByStop) {
    Fixture f;
    ASSERT_TRUE(f.Connected());
    EXPECT_EQ(f.test.SendResults(), "0 Bytes (0.00 KB/sec)");
    // An engine that reads but does not answer: the test stops at its window, so the engine never
    // holds more answers than it keeps for a slow reader. Frames go to the system two at a time.
    f.engine.m_silent = true;
    f.test.Start();
    ASSERT_TRUE(f.test.Running());
    EXPECT_EQ(f.app.Socket()->FramesWaiting(), CLanTest::kMaxFramesWaiting);
    int mostWaiting = 0;
    QObject::connect(f.app.Socket(), &CMonitorClientSocket::framesTaken,
                     [&] { mostWaiting = std::max(mostWaiting, f.app.Socket()->FramesWaiting()); });
    ASSERT_TRUE(f.SendingStops());
    EXPECT_EQ(f.test.BytesSent(), CLanTest::kMaxUnansweredBytes);
    EXPECT_EQ(f.test.BytesReceived(), 0u);
    EXPECT_LE(mostWaiting, CLanTest::kMaxFramesWaiting);
    EXPECT_GT(mostWaiting, 0);

    // Answers come: the sending goes on and the figures move.
    f.engine.Answer();
    std::string first = f.test.ReceiveResults();
    ASSERT_TRUE(WaitUntil([&] { return f.test.BytesReceived() > 2 * CLanTest::kMaxUnansweredBytes; }))
        << f.test.BytesReceived() << " of " << f.test.BytesSent();
    ASSERT_TRUE(WaitUntil([&] { return f.test.ReceiveResults() != first; }));
    EXPECT_TRUE(f.test.Running());

    f.test.Stop();
    EXPECT_FALSE(f.test.Running());
    ASSERT_TRUE(f.SendingStops());
    uint64_t sent = f.test.BytesSent();
    // Every frame sent arrived whole and was answered in full; the last figures show it.
    ASSERT_TRUE(WaitUntil([&] { return f.test.BytesReceived() == sent; }));
    EXPECT_EQ(uint64_t(f.engine.m_tests) * CLanTest::kFrameBytes, sent);
    EXPECT_EQ(f.engine.m_oddSizes, 0);
    EXPECT_EQ(f.test.ReceiveResults().substr(0, f.test.ReceiveResults().find(' ')),
              kEnglish.toString(static_cast<qulonglong>(sent)).toStdString());
    EXPECT_EQ(f.test.BytesSent(), sent);
}

TEST(LanTest, TheEngineGoingAwayStopsTheTestAndKeepsTheFigures) {
    Fixture f;
    ASSERT_TRUE(f.Connected());
    f.test.Start();
    ASSERT_TRUE(WaitUntil([&] { return f.test.BytesReceived() > 0 && f.test.ReceiveResults()[0] != '0'; }));
    std::string shown = f.test.SendResults();
    f.engine.m_peer->abort();
    ASSERT_TRUE(WaitUntil([&] { return !f.test.Running(); }));
    EXPECT_NE(f.test.SendResults().substr(0, 2), "0 ");
    EXPECT_FALSE(f.test.Controls().testEnabled);
    // Nothing starts while the engine is away.
    f.test.Start();
    EXPECT_FALSE(f.test.Running());
}

TEST(LanTest, HostileAnswersEndTheTestWithoutHarm) {
    auto frameOf = [](int32_t length, std::string body) {
        std::string frame(4, '\0');
        std::memcpy(frame.data(), &length, 4);
        return frame + body;
    };
    std::string big(CMonitorClientSocket::kMaxFrame, '\0');
    std::memcpy(big.data(), "1007 1 +", 8);
    struct Case {
        const char* name;
        std::string answer;
        bool close;
    } cases[] = {
        {"negative length", frameOf(-5, "1007 1 +"), false},
        {"huge length", frameOf(0x7fffffff, "1007 1 +"), false},
        {"above the cap", frameOf(CMonitorClientSocket::kMaxFrame + 1, "1007 1 +"), false},
        {"cut short", frameOf(CLanTest::kFrameBytes, "1007 1 +"), true},
        {"largest allowed", CFrameReader::Frame(big), true},
        {"no header", CFrameReader::Frame(std::string("1007")), true},
        {"zero length", frameOf(0, ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.engine.m_answer = c.answer;
        f.engine.m_closeAfterAnswer = c.close;
        ASSERT_TRUE(f.Connected());
        f.test.Start();
        ASSERT_TRUE(WaitUntil([&] { return !f.test.Running(); }));
        EXPECT_EQ(f.app.State(), kStateEngineUnreachable);
        EXPECT_LE(f.test.BytesReceived(), static_cast<uint64_t>(CMonitorClientSocket::kMaxFrame));
        EXPECT_FALSE(f.test.SendResults().empty());
    }
}

}  // namespace
