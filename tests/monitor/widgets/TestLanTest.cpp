// The LAN test page against the real Spindrel: Test LAN sends, the figures move, Stop ends the
// sending, the engine going away ends a test and leaves its figures. Picture in the working
// folder: Vantorix-LanTest.png.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/TestLan.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"

namespace {

QPushButton* Button(QWidget& page, const QString& text) {
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

QString Figure(QWidget& page, const QString& name) {
    for (QLabel* label : page.findChildren<QLabel*>())
        if (label->accessibleName() == name) return label->text();
    return {};
}

bool SendingStops(CLanTest& test) {
    return WaitUntil([&] {
        uint64_t before = test.BytesSent();
        WaitUntil([] { return false; }, 300);
        return test.BytesSent() == before;
    });
}

TEST(TestLanPage, RunsStopsAndKeepsItsFiguresWhenTheEngineGoes) {
    TempRoot root;
    int port = test::FreePortRun(1);
    Spindrel engine(port);
    ASSERT_TRUE(engine.Listening());
    vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
    vantorix::SetInt("Setup", "Port", port);
    CMonitorApp app(root.Path());
    app.MaintainConnection();
    CTestLan page(app);
    page.resize(420, 220);
    page.show();
    QPushButton* start = Button(page, "&Test LAN");
    QPushButton* stop = Button(page, "&Stop Test");
    ASSERT_TRUE(start && stop);
    EXPECT_EQ(Figure(page, "Send"), "0 Bytes (0.00 KB/sec)");
    EXPECT_EQ(Figure(page, "Receive"), "0 Bytes (0.00 KB/sec)");
    ASSERT_TRUE(WaitUntil([&] { return start->isEnabled() && app.Socket() && app.Socket()->IsConnected(); }));
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(stop->isVisible());

    start->click();
    ASSERT_TRUE(page.Test().Running());
    EXPECT_TRUE(stop->isVisible() && stop->isEnabled() && stop->isDefault());
    EXPECT_FALSE(start->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return Figure(page, "Receive") != "0 Bytes (0.00 KB/sec)"; }));
    QString seen = Figure(page, "Receive");
    ASSERT_TRUE(WaitUntil([&] { return Figure(page, "Receive") != seen; }));
    EXPECT_NE(Figure(page, "Send"), "0 Bytes (0.00 KB/sec)");
    page.grab().save("Vantorix-LanTest.png");

    stop->click();
    EXPECT_FALSE(page.Test().Running());
    EXPECT_TRUE(start->isVisible() && start->isDefault());
    ASSERT_TRUE(SendingStops(page.Test()));
    uint64_t sent = page.Test().BytesSent();
    // The engine answered every frame sent; the figures end on the totals.
    ASSERT_TRUE(WaitUntil([&] { return page.Test().BytesReceived() == sent; }));
    EXPECT_TRUE(Figure(page, "Receive").startsWith(QLocale().toString(static_cast<qulonglong>(sent)) + " "));

    // The engine goes during a test: it ends, the last figures stay, Test LAN waits for the engine.
    start->click();
    ASSERT_TRUE(WaitUntil([&] { return page.Test().BytesReceived() > 0; }));
    engine.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !page.Test().Running(); }));
    EXPECT_NE(Figure(page, "Send"), "0 Bytes (0.00 KB/sec)");
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(stop->isVisible());
}

}  // namespace
