// The monitor program's logic against the real Spindrel under its host: the first commands, the
// state, the facts, and a stopped engine followed by a new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QSettings>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/MonitorClientSocket.h"
#include "monitor/core/VantorixProfile.h"
#include "platform/Registry.h"
#include "shared/records/MonitorCodes.h"
#include "tests/admin/QtWait.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "ui/core/SettingsForm.h"

TEST(MonitorEngine, ConnectsFollowsAndReconnects) {
    TempRoot root;
    TestApplication();
    int port = test::FreePortRun(1);
    vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
    vantorix::SetInt("Setup", "Port", port);
    auto engine = std::make_unique<Spindrel>(port);
    ASSERT_TRUE(engine->Listening());

    CMonitorApp app(root.Path());
    app.Start();
    // On a new connection the engine sends its switches, then its state word (2: no link here).
    ASSERT_TRUE(WaitUntil([&] { return app.AllowAdvanced() == 1 && app.State() == 2; }));
    EXPECT_NE(app.IconId(), CTrayIconChooser::kUnavailableIcon);

    engine->Stop();
    ASSERT_TRUE(WaitUntil([&] { return app.State() == 4; }));
    EXPECT_EQ(app.IconId(), CTrayIconChooser::kUnavailableIcon);
    EXPECT_EQ(app.StateText(), "The Vantorix Server is unavailable");

    // The timer keeps trying: a new engine is found without anything else.
    engine = std::make_unique<Spindrel>(port);
    ASSERT_TRUE(engine->Listening());
    EXPECT_TRUE(WaitUntil([&] { return app.State() != 4; }));
}

// The settings form of both programs on the monitor's protocol: Setup values read, edited, saved and
// read back; a port the engine refuses is said as not kept.
TEST(MonitorEngine, SetupValuesThroughTheSettingsForm) {
    TempRoot root;
    TestApplication();
    int port = test::FreePortRun(1);
    registry::SetDword(Hive::Users, kEngineSetup, "AllowLanTest", 0);
    Spindrel engine(port);
    ASSERT_TRUE(engine.Listening());
    CMonitorClientSocket channel("127.0.0.1", static_cast<uint16_t>(port));
    CSettingsForm form(&channel, MON_CMD_GET_SETUP_VALUE, MON_CMD_SET_SETUP_VALUE, MON_REP_SETUP_VALUE,
                       {{"AllowLanTest", true, 0, 1}, {"Port"}});
    std::vector<NotStored> notStored;
    QObject::connect(&form, &CForm::notStored,
                     [&](const std::vector<NotStored>& values) { notStored = values; });
    form.Request();
    ASSERT_TRUE(WaitUntil([&] { return form.Complete(); }));
    EXPECT_EQ(form.Shown(0), "0");
    EXPECT_EQ(form.Shown(1), std::to_string(port));

    form.SetField(0, "1");
    ASSERT_TRUE(form.Save());
    ASSERT_TRUE(WaitUntil([&] { return form.Checking() == 0; }));
    EXPECT_TRUE(notStored.empty());
    EXPECT_EQ(form.Shown(0), "1");
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "AllowLanTest"), 1u);

    // The engine keeps no port past 65535: the form shows the one it has.
    form.SetField(1, "70000");
    ASSERT_TRUE(form.Save());
    ASSERT_TRUE(WaitUntil([&] { return form.Checking() == 0; }));
    ASSERT_EQ(notStored.size(), 1u);
    EXPECT_EQ(notStored[0].name, "Port");
    EXPECT_EQ(notStored[0].written, "70000");
    EXPECT_EQ(notStored[0].held, std::to_string(port));
    EXPECT_EQ(form.Shown(1), std::to_string(port));
}

TEST(MonitorEngine, InformationFileWithAndWithoutAnEngine) {
    TempRoot root;
    TestApplication();
    int port = test::FreePortRun(1);
    vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
    vantorix::SetInt("Setup", "Port", port);
    std::string folder = root.Path() + "/program";
    std::filesystem::create_directories(folder);
    {
        // Nobody listens: the file is written with empty facts, at once.
        CMonitorApp app(folder);
        auto start = std::chrono::steady_clock::now();
        std::string path = app.CollectInformation(14000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(path, folder + "/DV Information.ini");
        QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
        EXPECT_EQ(ini.value("Info/MachineName").toString(), "");
        EXPECT_EQ(ini.value("IP Addrs/NumAddrs").toString(), "0");
    }
    Spindrel engine(port);
    ASSERT_TRUE(engine.Listening());
    CMonitorApp app(folder);
    std::string path = app.CollectInformation(14000);
    ASSERT_TRUE(app.FactsReceived());
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Info/MachineName").toString().toStdString(), host);
    EXPECT_EQ(ini.value("IP Addrs/NumAddrs").toUInt(), app.Facts().m_addresses.size());
    EXPECT_EQ(ini.value("Info/Port").toInt(), app.Facts().m_proxyPort);
}
