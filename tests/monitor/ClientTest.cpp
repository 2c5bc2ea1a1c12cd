// The monitor program's side of the engine connection against a scripted engine on loopback: the
// framing, the first commands, the sampling rule, the state word and the boxes of message 58.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/VantorixProfile.h"
#include "platform/Archive.h"
#include "platform/Format.h"
#include "platform/MemFile.h"
#include "platform/Registry.h"
#include "shared/records/DunPerf.h"
#include "shared/records/FrameReader.h"
#include "shared/records/IpRange.h"
#include "tests/admin/QtWait.h"
#include "tests/monitor/ScriptedEngine.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"

namespace {

// Builds a whole performance notice in the engine's form: a text header, a NUL, then the
// serialized CDunPerf, all wrapped by CFrameReader::Frame. The sampling test varies the two counts
// from answer to answer.
std::string PerformanceFrame(int32_t received, int32_t sent) {
    CDunPerf sample;
    sample.m_bytesReceived = received;
    sample.m_bytesSent = sent;
    CMemFile file;
    {
        // The inner scope ends the archive before file.Bytes() is read, so the image is complete
        // by then.
        CArchive archive(&file, CArchive::store);
        sample.Serialize(archive);
    }
    std::string header = Format("2005 %u + CDunPerf ", sample.GetId());
    // The length of size() + 1 takes in the terminating NUL, which parts the text header from the
    // binary image after it.
    std::string payload(header.c_str(), header.size() + 1);
    payload += file.Bytes();
    return CFrameReader::Frame(payload);
}

// Members are built in this order and destroyed in reverse, so the app goes before the engine and
// the root. The clock lambda captures this, so a Fixture must stay where it was built; tests move
// time by writing now.
struct Fixture {
    TempRoot root;
    ScriptedEngine engine;
    // Starts well past 15000, so a last traffic time of 0 already lies outside the span in which
    // DisconnectNeedsQuestion says yes.
    int64_t now = 100000;
    CMonitorApp app{root.Path(), [this] { return now; }};
};

}  // namespace

TEST(MonitorClient, AsksForStateAndNameThenFollowsTheEngine) {
    TestApplication();
    Fixture f;
    EXPECT_EQ(f.app.State(), 4);
    f.app.MaintainConnection();
    ASSERT_TRUE(WaitUntil([&] { return f.engine.m_received.size() >= 2; }));
    EXPECT_EQ(f.engine.Texts(), (std::vector<std::string>{"1001", "1005"}));
    EXPECT_EQ(f.app.State(), 2);

    // Two messages in one read, then one cut into single bytes.
    f.engine.SendBytes(ScriptedEngine::Frame("2006 0 + Dial-up") + ScriptedEngine::Frame("2010 0 + 1"));
    // Waiting for the effect of the second message means the first, with the name, has been
    // handled too.
    ASSERT_TRUE(WaitUntil([&] { return f.app.AllowAdvanced() == 1; }));
    EXPECT_EQ(f.app.ConnectionName(), "Dial-up");
    std::string state = ScriptedEngine::Frame("2001 0 + 17");
    for (char byte : state) {
        // Checked before each byte goes out, the last one included: a partial frame must not touch
        // the state.
        EXPECT_EQ(f.app.State(), 2);
        f.engine.SendBytes(std::string(1, byte));
        // A condition that is never true makes WaitUntil a plain pause, which lets this byte
        // arrive apart from the next.
        WaitUntil([] { return false; }, 5);
    }
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 17; }));
    // 17 is 16 + 1, so bit 1 is set and the name from message 2006 stays.
    EXPECT_EQ(f.app.ConnectionName(), "Dial-up");
    EXPECT_EQ(f.app.IconId(), CTrayIconChooser::kConnectedIcon);
    // Not connected: the name goes back to the general one.
    f.engine.SendBytes(ScriptedEngine::Frame("2001 0 + 2"));
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 2; }));
    EXPECT_EQ(f.app.ConnectionName(), "the Internet");
    // A '-' answer changes nothing.
    f.engine.SendBytes(ScriptedEngine::Frame("2001 0 - 1"));
    // There is no change to wait for, so a fixed pause gives the answer time to arrive. Had it
    // been applied, the state would now be 1.
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(f.app.State(), 2);

    // The engine goes: unavailable, and the next tick connects again.
    f.engine.m_peer->abort();
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 4; }));
    EXPECT_EQ(f.app.IconId(), CTrayIconChooser::kUnavailableIcon);
    // Losing the engine leaves the earlier permission in place; the MaintainConnection call that
    // reconnects puts it back to 0.
    EXPECT_EQ(f.app.AllowAdvanced(), 1);
    f.app.MaintainConnection();
    EXPECT_EQ(f.app.AllowAdvanced(), 0);
    ASSERT_TRUE(WaitUntil([&] { return f.engine.Count("1001") == 2; }));
}

TEST(MonitorClient, SamplesOnlyWhileConnectedAndOneAtATime) {
    TestApplication();
    Fixture f;
    f.app.MaintainConnection();
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 2; }));
    // The clock must move before MaintainConnection, which reads it; the pause afterwards lets
    // requests and answers travel.
    auto tick = [&](int64_t step) {
        f.now += step;
        f.app.MaintainConnection();
        WaitUntil([] { return false; }, 20);
    };
    for (int i = 0; i < 10; ++i)
        tick(600);
    EXPECT_EQ(f.engine.Count("1004"), 0) << "sampled without bit 1";

    f.engine.SendBytes(ScriptedEngine::Frame("2001 0 + 1"));
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 1; }));
    // Ten steps make 6000 ms, far over the sampling interval, so only the unanswered first request
    // can be holding back a second.
    for (int i = 0; i < 10; ++i)
        tick(600);
    EXPECT_EQ(f.engine.Count("1004"), 1) << "a second sample before the answer";

    // The first sample counts as no traffic; the next that differs does; 500 ms between samples.
    f.engine.SendBytes(PerformanceFrame(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return !f.app.SampleOutstanding(); }));
    EXPECT_EQ(f.app.LastTrafficTime(), 0);
    // The clock stood still since the answer, so this lands exactly 500 ms after it, which is too
    // early. The further step of 1 makes 501 and the request goes out.
    tick(500);
    EXPECT_EQ(f.engine.Count("1004"), 1);
    tick(1);
    ASSERT_TRUE(WaitUntil([&] { return f.engine.Count("1004") == 2; }));
    f.engine.SendBytes(PerformanceFrame(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return !f.app.SampleOutstanding(); }));
    EXPECT_EQ(f.app.LastTrafficTime(), 0);
    EXPECT_FALSE(f.app.DisconnectNeedsQuestion());
    tick(501);
    ASSERT_TRUE(WaitUntil([&] { return f.engine.Count("1004") == 3; }));
    // Received rises from 1000 to 1200 while sent stays at 500: a change in one direction is
    // enough to count as traffic.
    f.engine.SendBytes(PerformanceFrame(1200, 500));
    ASSERT_TRUE(WaitUntil([&] { return !f.app.SampleOutstanding(); }));
    EXPECT_EQ(f.app.LastTrafficTime(), f.now);
    EXPECT_TRUE(f.app.DisconnectNeedsQuestion());
    f.app.MaintainConnection();
    EXPECT_EQ(f.app.IconId(), CTrayIconChooser::kActiveIcon);
    int64_t traffic = f.now;
    // The limit is inclusive: 15000 ms after the traffic the question is still asked, at 15001 it
    // no longer is.
    f.now = traffic + 15000;
    EXPECT_TRUE(f.app.DisconnectNeedsQuestion());
    f.now = traffic + 15001;
    EXPECT_FALSE(f.app.DisconnectNeedsQuestion());

    // A lost link clears the outstanding sample: bit 1 is gone.
    f.engine.SendBytes(ScriptedEngine::Frame("2001 0 + 2"));
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 2; }));
    tick(600);
    EXPECT_FALSE(f.app.SampleOutstanding());
}

TEST(MonitorClient, OneEngineBoxAtATimeAsPlainText) {
    TestApplication();
    Fixture f;
    std::vector<std::pair<QString, uint32_t>> boxes;
    QObject::connect(&f.app, &CMonitorApp::engineMessageBox,
                     [&](const QString& text, uint32_t style) { boxes.emplace_back(text, style); });
    f.app.MaintainConnection();
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 2; }));
    // Both messages go out in one write, so the second is there while the first box still counts
    // as open. It must raise no signal of its own.
    f.engine.SendBytes(ScriptedEngine::Frame("58 48 <b>Dial failed</b>") +
                       ScriptedEngine::Frame("58 16 Dropped"));
    ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
    WaitUntil([] { return false; }, 100);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "<b>Dial failed</b>");
    EXPECT_EQ(boxes[0].second, 48u);
    // The app cannot see the box close; until it is told, a further message 58 raises no signal.
    f.app.MessageBoxClosed();
    f.engine.SendBytes(ScriptedEngine::Frame("58 16 Next"));
    ASSERT_TRUE(WaitUntil([&] { return boxes.size() == 2; }));
}

TEST(MonitorClient, SendersWriteTheEngineForms) {
    TestApplication();
    Fixture f;
    f.app.MaintainConnection();
    ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 2; }));
    CMonitorClientSocket& socket = *f.app.Socket();
    socket.RequestDialOption(true, "AutoDial");
    socket.SetDialOptionInt("IdleDisconnect", 600);
    socket.RequestConfigOption(false, "IpAddr");
    socket.SetConfigOptionInt("AllowLanTest", 1);
    socket.SetConfigOptionString("IpAddr", "10.0.0.1");
    CIpRange range("10.0.0.1", "10.0.0.9");
    // The id set here is the second field of the object header, the 77 in "47 77 + CIpRange ".
    range.SetId(77);
    socket.SendObject(range, 47, '+');
    std::vector<std::string> expected{"1001",
                                      "1005",
                                      "17 1AutoDial",
                                      "18 IdleDisconnect 1600",
                                      "34 0IpAddr",
                                      "35 AllowLanTest 11",
                                      "35 IpAddr 010.0.0.1",
                                      "47 77 + CIpRange "};
    ASSERT_TRUE(WaitUntil([&] { return f.engine.m_received.size() >= expected.size(); }));
    EXPECT_EQ(f.engine.Texts(), expected);
}

TEST(MonitorClient, ABrokenFrameEndsTheConnection) {
    TestApplication();
    // The explicit length of 4 keeps the zero bytes, which a plain C string would drop. The second
    // value reads as 2147483647 in little-endian order. Each case gets its own Fixture, because
    // the one before has lost its connection.
    for (std::string bad : {std::string("\x00\x00\x00\x00", 4), std::string("\xff\xff\xff\x7f", 4)}) {
        Fixture f;
        f.app.MaintainConnection();
        ASSERT_TRUE(WaitUntil([&] { return f.app.State() == 2; }));
        f.engine.SendBytes(bad);
        EXPECT_TRUE(WaitUntil([&] { return f.app.State() == 4; }));
    }
}

TEST(MonitorClient, EngineAddressFallsBackToTheRecentServer) {
    TempRoot root;
    // The sources are added from weakest to strongest: loopback when nothing is kept, then the
    // recent server, then EngineIPAddr, which wins although "Server 1" is still there.
    EXPECT_EQ(vantorix::EngineAddress(), "127.0.0.1");
    registry::SetString(Hive::CurrentUser,
                        "Software\\Quobrel Software\\Brackenfold Trevallo\\Most Recent Servers", "Server 1",
                        "proxy.lan");
    EXPECT_EQ(vantorix::EngineAddress(), "proxy.lan");
    vantorix::SetText("Setup", "EngineIPAddr", "10.0.0.5");
    EXPECT_EQ(vantorix::EngineAddress(), "10.0.0.5");
    // Reads of the profile never write defaults back.
    EXPECT_EQ(vantorix::EnginePort(), 962);
    EXPECT_FALSE(
        registry::GetValue(Hive::CurrentUser, "Software\\Quobrel Software\\Vantorix\\Setup", "Port"));
    // A kept 4, the value State() has without an engine, reads back as 0 and not as stored.
    vantorix::SetInt("Setup", "Last Server State", 4);
    EXPECT_EQ(vantorix::LastServerState(), 0);
}

TEST(MonitorClient, WindowPositionsAndShowAdsComeFromTheProfile) {
    TempRoot root;
    EXPECT_TRUE(vantorix::ShowAds());
    EXPECT_FALSE(vantorix::LoadPosition("Position2").IsKept());
    vantorix::SetInt("Setup", "ShowAds", 0);
    EXPECT_FALSE(vantorix::ShowAds());

    // A rectangle kept for the Status dialog moves it; the sheet's section stays apart.
    vantorix::SavePosition("Position2", {10, 20, 410, 320});
    vantorix::WindowPosition kept = vantorix::LoadPosition("Position2");
    EXPECT_TRUE(kept.IsKept());
    EXPECT_EQ(std::vector<int32_t>({kept.left, kept.top, kept.right, kept.bottom}),
              std::vector<int32_t>({10, 20, 410, 320}));
    EXPECT_FALSE(vantorix::LoadPosition("Position").IsKept());

    // A value never kept takes the caller's.
    vantorix::SetInt("Position", "Left", 5);
    // Each edge falls back by itself: Left is kept as 5, while 2, 3 and 4 come from the caller's
    // rectangle.
    vantorix::WindowPosition partial = vantorix::LoadPosition("Position", {1, 2, 3, 4});
    EXPECT_EQ(std::vector<int32_t>({partial.left, partial.top, partial.right, partial.bottom}),
              std::vector<int32_t>({5, 2, 3, 4}));
}
