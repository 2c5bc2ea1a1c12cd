// The engine's application with scripted link parts, driven on the test's thread: the state word
// and what monitors are told when it changes, dial notices, Connect and Disconnect, sharing control
// and the traffic baseline.
#include "monitor-engine/MonitorEngineApp.h"

#include <gtest/gtest.h>

#include <thread>

#include "monitor-engine/MonitorSinkWnd.h"
#include "platform/Registry.h"
#include "shared/records/DialerState.h"
#include "shared/records/DunPerf.h"
#include "shared/records/IcsConf.h"
#include "shared/records/RecordClasses.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/monitor-engine/FakeLinks.h"
#include "tests/platform/TempRoot.h"

namespace {

// The tests change the three scripts after the engine has started, and the fakes answer from them
// at the next call. That lets one test take a link through several states without restarting the
// engine.
class MonitorEngineAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterRecordClasses();
        m_port = FreePort();
        // Stored before Initialize(), so the engine listens where the monitors will connect.
        registry::SetDword(Hive::Users, std::string(CMonitorSettings::kKey) + "Setup", "Port",
                           static_cast<uint32_t>(m_port));
        m_app = std::make_unique<CMonitorEngineApp>([this] {
            return MonitorLinks{std::make_unique<CFakeDialerLink>(m_dialer),
                                std::make_unique<CFakeSharingControl>(m_sharing),
                                std::make_unique<CFakeTrafficCounters>(m_traffic)};
        });
        ASSERT_EQ(m_app->Initialize(), 0);
    }
    void TearDown() override {
        // ShutDown() answers 0 during a dial, so a test that left one running has it ended before
        // the engine goes.
        m_dialer.dialing = false;
        m_app.reset();
    }

    // A monitor whose first batch has been read.
    std::unique_ptr<CConfigProgram> Monitor() {
        auto monitor = std::make_unique<CConfigProgram>(m_port);
        // The first batch is eight notices. Reading exactly that many leaves the next frame to be
        // the first one a test causes.
        for (int i = 0; i < 8; ++i)
            monitor->Next();
        return monitor;
    }

    TempRoot m_root;
    int m_port = 0;
    FakeDialerScript m_dialer;
    FakeSharingScript m_sharing;
    FakeTrafficScript m_traffic;
    // Declared last, so it is destroyed before the scripts its links use.
    std::unique_ptr<CMonitorEngineApp> m_app;
};

TEST_F(MonitorEngineAppTest, StateChangesAreToldWithTheConnectionName) {
    auto monitor = Monitor();
    m_dialer.connectionName = "Office";
    struct Step {
        bool dialing, connected, route;
        const char* state;
        const char* name;  // null: no name notice follows
    };
    // One flag is set at a time: dialling gives 8, connected 17, a route alone 1, nothing 2. With
    // state 2 the name is told as empty although the script still says Office. The last row
    // repeats the flags of the one before, so it changes nothing.
    const Step steps[] = {
        {true, false, false, "8", "Office"}, {false, true, false, "17", "Office"},
        {false, false, true, "1", "Office"}, {false, false, false, "2", ""},
        {false, false, true, "1", "Office"}, {false, false, true, nullptr, nullptr},
    };
    for (const Step& step : steps) {
        m_dialer.dialing = step.dialing;
        m_dialer.connected = step.connected;
        m_traffic.route = step.route;
        m_app->PollState();
        if (!step.state) {
            EXPECT_TRUE(monitor->Drain(100).empty()) << "an unchanged state is not told again";
            continue;
        }
        // The state comes first and the name right after it.
        EXPECT_EQ(monitor->NextText(), std::string("2001 1 + ") + step.state);
        EXPECT_EQ(monitor->NextText(), std::string("2006 0 + ") + step.name) << "after state " << step.state;
    }
}

TEST_F(MonitorEngineAppTest, DialNoticesFromTheDialersThreadReachEveryMonitor) {
    auto first = Monitor();
    auto second = Monitor();
    m_dialer.errorText = "The line is busy.";
    struct Case {
        int32_t state, error;
        const char* stateText;
        const char* errorText;
    };
    // The script's error text stays set for all rows, but only the row with a non-zero error
    // carries it. State 0x1004 has no text of its own and gets the fallback.
    const Case cases[] = {
        {2, 0, "Dialing", ""},
        {0x1004, 0, "Unknown dialer state", ""},
        {0, 676, "Opening port", "The line is busy."},
        {0x2000, 0, "Connected", ""},
    };
    for (const Case& c : cases) {
        // The test's thread is blocked in join() until the notice call returns, so that call must
        // not wait for this thread to deliver anything. The monitors read only afterwards.
        std::thread dialer([&] { m_dialer.notice(c.state, c.error); });
        dialer.join();
        for (CConfigProgram* monitor : {first.get(), second.get()}) {
            auto notice = CConfigProgram::Record<CDialerState>(monitor->Next(), RUNTIME_CLASS(CDialerState));
            ASSERT_TRUE(notice) << c.stateText;
            EXPECT_EQ(notice->m_state, c.state);
            EXPECT_EQ(notice->m_error, c.error);
            EXPECT_EQ(notice->m_stateText, c.stateText);
            EXPECT_EQ(notice->m_errorText, c.errorText);
        }
    }
}

TEST_F(MonitorEngineAppTest, ConnectDialsTheChosenEntryAndDisconnectHangsUp) {
    auto monitor = Monitor();
    // No entry stored: the first phone-book entry is chosen and stored with its credentials.
    m_dialer.entries = {"Office", "Home"};
    monitor->Text("15");
    auto entry = CConfigProgram::Record<CDodEntry>(monitor->Next(), RUNTIME_CLASS(CDodEntry));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->m_entryName, "Office");
    EXPECT_EQ(entry->m_password, "Office-password");
    EXPECT_EQ(m_dialer.entryName, "Office");
    // Three tries are the first dial and two redials.
    EXPECT_EQ(m_dialer.redials, 2) << "DialTries 3";
    monitor->Text("14");
    EXPECT_EQ(monitor->Drain(200).size(), 2u) << "one entry message per phone-book entry";

    monitor->Text("1002");
    monitor->Text("1003");
    // Neither command before this one is answered. Commands of one monitor are handled in order,
    // so the reply to 1001 shows that the dial and the hang-up have been carried out.
    monitor->Text("1001");
    EXPECT_EQ(monitor->NextText(), "2001 1 + 2");
    EXPECT_EQ(m_dialer.dials, 1);
    EXPECT_EQ(m_dialer.hangUps, 1);
}

TEST_F(MonitorEngineAppTest, ShutDownWaitsForADial) {
    m_dialer.dialing = true;
    // A refused shutdown leaves the engine running: the second call, after the dial has ended,
    // still has something to stop and answers 1.
    EXPECT_EQ(m_app->ShutDown(), 0);
    m_dialer.dialing = false;
    EXPECT_EQ(m_app->ShutDown(), 1);
    EXPECT_EQ(m_app->ShutDown(), 0) << "nothing left to stop";
}

TEST_F(MonitorEngineAppTest, SharingTextsAreCutToTheirFields) {
    // Connected directly and not through Monitor(), which would read away the batch examined here.
    auto monitor = std::make_unique<CConfigProgram>(m_port);
    auto batch = monitor->Drain(200);
    ASSERT_EQ(batch.size(), 8u);
    EXPECT_STREQ(batch[6].c_str(), "2011 1 + 1") << "sharing control usable";

    // Distinct values at positions 2 and 9 show that the words reach the record in their places,
    // up to the last.
    m_sharing.configuration.words = {1, 1, 7, 0, 0, 0, 0, 0, 0, 9};
    m_sharing.configuration.externalAdapter = std::string(300, 'e');
    m_sharing.adapters = {"eth0", "eth1"};
    monitor->Text("1008");
    auto conf = CConfigProgram::Record<CIcsConf>(monitor->Next(), RUNTIME_CLASS(CIcsConf));
    ASSERT_TRUE(conf);
    EXPECT_EQ(conf->m_words[2], 7);
    EXPECT_EQ(conf->m_words[9], 9);
    // 300 characters were given; the field holds 255.
    EXPECT_EQ(conf->m_externalAdapter.size(), 255u);
    EXPECT_EQ(conf->m_allAdapters.size(), 2u);

    CIcsConf apply;
    // The fives stand in words that must not be passed on, so a zero in their place shows they
    // were left out.
    apply.m_words = {1, 0, 5, 5, 5, 5, 5, 5, 5, 5};
    apply.m_internalAdapter = std::string(1000, 'i');
    apply.m_text = "not applied";
    monitor->Send(CConfigProgram::ObjectRequest(2012, 0, apply));
    // Applying settings has no answer of its own. Waiting for the reply to 1001 makes sure the
    // record before it was handled before the script is inspected.
    monitor->Text("1001");
    monitor->Next();
    ASSERT_EQ(m_sharing.applied.size(), 1u);
    const IcsBlock& applied = m_sharing.applied[0];
    EXPECT_EQ(applied.words[0], 1);
    EXPECT_EQ(applied.words[2], 0) << "only the switches and the adapters are applied";
    EXPECT_EQ(applied.internalAdapter.size(), 255u);
    EXPECT_TRUE(applied.text.empty());
}

TEST_F(MonitorEngineAppTest, TrafficCountsFromTheBaseline) {
    // The engine started with the link down: the baseline was read then.
    m_traffic.received = 1000;
    // These counts become the baseline at Connect(), so the later 1500 and 700 are reported as 500
    // and 300.
    m_traffic.sent = 400;
    auto monitor = Monitor();
    m_app->Connect();  // takes a new baseline while not connected
    monitor->Drain(200);
    m_traffic.received = 1500;
    m_traffic.sent = 700;
    monitor->Text("1004");
    auto sample = CConfigProgram::Record<CDunPerf>(monitor->Next(), RUNTIME_CLASS(CDunPerf));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->m_bytesReceived, 500);
    EXPECT_EQ(sample->m_bytesSent, 300);

    // The link comes up through a route two days old: the connect time goes back with it.
    m_traffic.route = true;
    m_traffic.routeAge = 172800;
    m_app->PollState();
    // The poll has told the new state and name; they are read away because the next frame is
    // decoded directly as the sample.
    monitor->Drain(200);
    monitor->Text("1004");
    sample = CConfigProgram::Record<CDunPerf>(monitor->Next(), RUNTIME_CLASS(CDunPerf));
    ASSERT_TRUE(sample);
    // 172800 seconds are two days. The connect time is set at the poll and the sample is taken
    // later, hence up to two seconds more.
    int64_t age = sample->m_sampleTime.GetTime() - sample->m_connectTime.GetTime();
    EXPECT_GE(age, 172800);
    EXPECT_LE(age, 172802);
}

}  // namespace
