// The engine's traffic samples (1004) from the real counters over fixture trees standing for /proc,
// on a clock moved by hand: which interface is read, counts since the baseline in 64 bits, counts
// that started again, the speed's cap and the default route's age.
#include "monitor-engine/LinkTrafficCounters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "monitor-engine/MonitorEngineApp.h"
#include "platform/Registry.h"
#include "shared/records/DunPerf.h"
#include "shared/records/RecordClasses.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/monitor-engine/FakeLinks.h"
#include "tests/platform/TempRoot.h"

namespace {

struct Interface {
    std::string name;
    uint64_t received, sent;
    bool defaultRoute;
};

class LinkTrafficCountersTest : public ::testing::Test {
  protected:
    // The tables exist, with headers only, before the engine starts, so it begins without a
    // default route. The port is stored before Initialize() so that the monitor can connect to it.
    void SetUp() override {
        RegisterRecordClasses();
        std::filesystem::create_directories(m_root.Path() + "/proc/net");
        Write({});
        m_port = FreePort();
        registry::SetDword(Hive::Users, std::string(CMonitorSettings::kKey) + "Setup", "Port",
                           static_cast<uint32_t>(m_port));
        // Only the counters are real here. Their tables come from the fixture directory, and the
        // speed callback gives veth0 a value too large for the sample's 32-bit field.
        m_app = std::make_unique<CMonitorEngineApp>([this] {
            auto tables = std::make_unique<SystemLinkTables>(
                m_root.Path() + "/proc", [] { return std::vector<AddressRow>{}; },
                [](const std::string& name) { return name == "veth0" ? 10000000000u : 100000000u; });
            return MonitorLinks{std::make_unique<CFakeDialerLink>(m_dialer), MakeMissingSharingControl(),
                                std::make_unique<CLinkTrafficCounters>(std::move(tables), m_clock)};
        });
        ASSERT_EQ(m_app->Initialize(), 0);
        m_monitor = std::make_unique<CConfigProgram>(m_port);
        // Reads away what a new monitor is told on connecting.
        m_monitor->Drain(300);
    }
    // The dial is ended first, because ShutDown() answers 0 while one is running.
    void TearDown() override {
        m_dialer.dialing = false;
        m_monitor.reset();
        m_app.reset();
    }

    // The route and counter tables, the interfaces in their order.
    void Write(const std::vector<Interface>& interfaces) {
        // Opening truncates, so each call replaces both tables whole. They are complete once the
        // streams close at the end of the call.
        std::ofstream route(m_root.Path() + "/proc/net/route");
        route << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
        std::ofstream dev(m_root.Path() + "/proc/net/dev");
        dev << "Inter-|   Receive                                                |  Transmit\n"
               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop "
               "fifo colls carrier compressed\n";
        for (const Interface& each : interfaces) {
            route << each.name << "\t" << (each.defaultRoute ? "00000000" : "0000A8C0")
                  << "\t00000000\t0001\t0\t0\t0\t" << (each.defaultRoute ? "00000000" : "00FFFFFF")
                  << "\t0\t0\t0\n";
            // Eight receive columns, then eight transmit columns; the byte count leads each group.
            dev << "  " << each.name << ": " << each.received << " 10 0 0 0 0 0 0 " << each.sent
                << " 10 0 0 0 0 0 0\n";
        }
    }
    // State and name notices may arrive ahead of the answer, so frames are skipped until one
    // decodes as a sample. Null means that no more frames came.
    std::unique_ptr<CDunPerf> Sample() {
        m_monitor->Text("1004");
        for (;;) {
            std::optional<std::string> frame = m_monitor->Next();
            if (!frame) return nullptr;
            if (auto sample = CConfigProgram::Record<CDunPerf>(frame, RUNTIME_CLASS(CDunPerf))) return sample;
        }
    }

    TempRoot m_root;
    int m_port = 0;
    FakeDialerScript m_dialer;
    // Shared with the counters, so moving it here moves the time they see.
    std::shared_ptr<FakeLinkClock> m_clock = std::make_shared<FakeLinkClock>();
    std::unique_ptr<CMonitorEngineApp> m_app;
    std::unique_ptr<CConfigProgram> m_monitor;
};

TEST_F(LinkTrafficCountersTest, SamplesFromTheFirstDefaultRoutesInterface) {
    constexpr uint64_t k4G = uint64_t(1) << 32;
    // The baseline is read while dialling, with the link's interface already there.
    m_dialer.dialing = true;
    Write({{"eth0", k4G - 100, 7000, true}, {"lan0", 999, 999, false}});
    m_app->Connect();
    m_dialer.dialing = false;
    // The baseline is 2^32 - 100 received and 7000 sent. Step one gives 500 and 300. In step two
    // both counts are below the baseline and are taken from zero. Step three gives 600 received,
    // so the restart did not replace the baseline, and 2 * 2^32 + 5 sent, which leaves 5. In the
    // last step eth0 would give 600 and 0, but veth0 is listed first, and its speed of 10000000000
    // is held at 2147483647.
    struct Step {
        const char* what;
        std::vector<Interface> interfaces;
        int32_t received, sent, speed;
    } steps[] = {
        {"past 2^32 since the baseline", {{"eth0", k4G + 400, 7300, true}}, 500, 300, 100000000},
        {"the interface made anew", {{"eth0", 50, 60, true}}, 50, 60, 100000000},
        {"sent mod 2^32", {{"eth0", k4G + 500, 2 * k4G + 7005, true}}, 600, 5, 100000000},
        {"two default routes: the first",
         {{"veth0", 11, 12, true}, {"eth0", k4G + 500, 7000, true}},
         11,
         12,
         0x7FFFFFFF},
    };
    for (const Step& step : steps) {
        Write(step.interfaces);
        std::unique_ptr<CDunPerf> sample = Sample();
        ASSERT_TRUE(sample) << step.what;
        EXPECT_EQ(sample->m_bytesReceived, step.received) << step.what;
        EXPECT_EQ(sample->m_bytesSent, step.sent) << step.what;
        EXPECT_EQ(sample->m_connectSpeed, step.speed) << step.what;
    }
}

TEST_F(LinkTrafficCountersTest, ARouteTwoDaysOldGivesAConnectTimeTwoDaysBack) {
    Write({{"eth0", 1, 1, true}});
    m_app->PollState();  // first seen now
    m_dialer.dialing = true;
    m_app->PollState();
    // The clock counts milliseconds while the route's age is in seconds. Dialling covers the two
    // days, so the next poll sees the link come up with a route that is already old.
    m_clock->Advance(int64_t(172800) * 1000);
    m_dialer.dialing = false;
    m_app->PollState();  // reachable again: the connect time from the route's age
    std::unique_ptr<CDunPerf> sample = Sample();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->m_routeAge, 172800);
    int64_t age = sample->m_sampleTime.GetTime() - sample->m_connectTime.GetTime();
    EXPECT_GE(age, 172800);
    // Two seconds of slack allow for the time between the poll and the sample.
    EXPECT_LE(age, 172802);

    Write({{"eth0", 1, 1, false}});
    ITrafficCounters::Route route;
    // This lookup has to happen while the route is gone: it is how the counters notice the gap.
    // Without it the route would still carry its age of 172800.
    EXPECT_FALSE(m_app->Traffic()->FindDefaultRoute(route));
    Write({{"eth0", 1, 1, true}});
    ASSERT_TRUE(m_app->Traffic()->FindDefaultRoute(route));
    // Exactly 0, since the clock has not moved after the route returned.
    EXPECT_EQ(route.ageSeconds, 0) << "a route that came back is a new one";
}

}  // namespace
