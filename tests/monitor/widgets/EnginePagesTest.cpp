// The engine's pages of the monitor's sheet against the real Spindrel: each page in a bare sheet fed
// with its program's engine messages, as the Properties sheet feeds it. What a page writes is read
// back from the engine's registry and heard by a second monitor. Pictures in the working folder:
// Vantorix-<page>.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <memory>

#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/ServerOptions.h"
#include "shared/records/MonitorCodes.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/PropertySheet.h"
#include "ui/core/SettingsForm.h"

namespace {

// Spindrel on a free port, and the monitor's profile pointing at it.
struct Engine {
    TempRoot root;
    int port = test::FreePortRun(1);
    std::unique_ptr<Spindrel> host;
    Engine() {
        vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
        vantorix::SetInt("Setup", "Port", port);
    }
    // After the test has written the engine's registry.
    void Start() { host = std::make_unique<Spindrel>(port); }
};

// A monitor program connected to the engine.
struct Monitor {
    CMonitorApp app;
    explicit Monitor(const std::string& folder) : app(folder) {}
    bool Connect() {
        return WaitUntil([&] {
            app.MaintainConnection();
            return app.Socket() && app.Socket()->IsConnected();
        });
    }
};

// A sheet of one page that hears what the monitor hears.
struct Sheet {
    CPropertySheet sheet{QStringLiteral("Vantorix Engine Properties")};
    Sheet(CMonitorApp& app, CPropertyPage* page) {
        sheet.AddPage(page);
        QObject::connect(&app, &CMonitorApp::engineMessage, &sheet, &CPropertySheet::HandToPages);
        sheet.show();
    }
};

QCheckBox* CheckNamed(QWidget* page, const QString& text) {
    for (QCheckBox* check : page->findChildren<QCheckBox*>())
        if (check->text() == text) return check;
    return nullptr;
}

}  // namespace

TEST(EnginePages, AnAllowSwitchChangedReachesTheEngineAndAnotherMonitor) {
    Engine engine;
    registry::SetDword(Hive::Users, kEngineSetup, "AllowAdvanced", 0);
    registry::SetDword(Hive::Users, kEngineSetup, "AllowLanTest", 0);
    engine.Start();
    ASSERT_TRUE(engine.host->Listening());
    Monitor monitor(engine.root.Path()), other(engine.root.Path());
    ASSERT_TRUE(monitor.Connect());
    ASSERT_TRUE(other.Connect());

    auto* page = new CServerOptions(monitor.app);
    Sheet sheet(monitor.app, page);
    ASSERT_TRUE(WaitUntil([&] { return page->Form().Complete(); }));
    QCheckBox* advanced = CheckNamed(page, "Allow remote ad&vanced monitoring");
    QCheckBox* lanTest = CheckNamed(page, "Allow remote LA&N connection testing");
    QCheckBox* warn = CheckNamed(page, "&Warn before closing");
    ASSERT_TRUE(advanced && lanTest && warn);
    EXPECT_TRUE(warn->isVisibleTo(page)) << "the engine is on this computer";
    EXPECT_FALSE(advanced->isChecked());
    EXPECT_FALSE(lanTest->isEnabled()) << "the remote switches wait for advanced monitoring";
    QList<QLineEdit*> edits = page->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[1]->text().toInt(), engine.port);
    sheet.sheet.grab().save("Vantorix-Server.png");

    advanced->click();
    EXPECT_TRUE(page->IsModified());
    EXPECT_TRUE(lanTest->isEnabled());
    sheet.sheet.accept();
    EXPECT_FALSE(sheet.sheet.isVisible());
    EXPECT_TRUE(
        WaitUntil([&] { return registry::GetDword(Hive::Users, kEngineSetup, "AllowAdvanced") == 1u; }));
    EXPECT_TRUE(WaitUntil([&] { return other.app.AllowAdvanced() == 1; }))
        << "the other monitor heard nothing";
    // Unchanged values went back as they came.
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "Port"), static_cast<uint32_t>(engine.port));
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "AllowLanTest"), 0u);
}

TEST(EnginePages, AServerPageWithoutAnEngineHoldsNothingBack) {
    TempRoot root;
    vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
    vantorix::SetInt("Setup", "Port", test::FreePortRun(1));
    Monitor monitor(root.Path());
    monitor.app.MaintainConnection();
    auto* page = new CServerOptions(monitor.app);
    Sheet sheet(monitor.app, page);
    ASSERT_TRUE(WaitUntil([&] { return monitor.app.State() == kStateEngineUnreachable; }));
    QCheckBox* advanced = CheckNamed(page, "Allow remote ad&vanced monitoring");
    ASSERT_TRUE(advanced);
    EXPECT_FALSE(advanced->isEnabled());
    sheet.sheet.accept();
    EXPECT_FALSE(sheet.sheet.isVisible()) << "OK closes a page that never got its values";
}
