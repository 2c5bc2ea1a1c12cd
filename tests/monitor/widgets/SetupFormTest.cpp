// The form base's widgets on the monitor's protocol against the real Spindrel: a Setup value shown
// in a check box once it came, saved by a click, and read back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include "monitor/core/MonitorClientSocket.h"
#include "shared/records/MonitorCodes.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/FormBinder.h"
#include "ui/core/SettingsForm.h"

namespace {

TEST(SetupFormTest, CheckBoxAndFieldBoundToSetupValues) {
    TempRoot root;
    int port = test::FreePortRun(1);
    registry::SetDword(Hive::Users, kEngineSetup, "AllowLanTest", 1);
    Spindrel engine(port);
    ASSERT_TRUE(engine.Listening());
    CMonitorClientSocket channel("127.0.0.1", static_cast<uint16_t>(port));
    QWidget page;
    auto* lanTest = new QCheckBox("Allow &LAN test", &page);
    auto* portField = new QLineEdit(&page);
    CSettingsForm form(&channel, MON_CMD_GET_SETUP_VALUE, MON_CMD_SET_SETUP_VALUE, MON_REP_SETUP_VALUE,
                       {{"AllowLanTest", true, 0, 1}, {"Port", true, 1, 65535}});
    CFormBinder binder(&form, &page, CFormBinder::Saving::kAtOnce);
    binder.BindCheck("AllowLanTest", lanTest);
    binder.BindEdit("Port", portField);
    form.Request();
    EXPECT_FALSE(lanTest->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return form.Complete(); }));
    EXPECT_TRUE(lanTest->isEnabled());
    EXPECT_TRUE(lanTest->isChecked());
    EXPECT_EQ(portField->text().toInt(), port);

    lanTest->click();
    ASSERT_TRUE(
        WaitUntil([&] { return registry::GetDword(Hive::Users, kEngineSetup, "AllowLanTest") == 0u; }));
    ASSERT_TRUE(WaitUntil([&] { return form.Checking() == 0; }));
    EXPECT_FALSE(lanTest->isChecked());
    // The port went back as it came.
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "Port"), static_cast<uint32_t>(port));
}

}  // namespace
