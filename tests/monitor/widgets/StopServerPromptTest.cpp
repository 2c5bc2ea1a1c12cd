// Stop Server for the engine on this computer against the real Spindrel: with the engine's warning
// on, the "Warning" asks first; No leaves the engine running, Yes with "Don't warn me again" keeps
// that choice in the engine and stops it. Picture in the working folder: Vantorix-Warning.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/MonitorTray.h"
#include "shared/records/MonitorCodes.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"

namespace {

// Drives Stop Server from the tray's command down to a real engine and checks both the dialog and
// what became of the engine. Each test builds a Fixture with the warning switch at 1 or 0,
// connects, then runs the command. The constructor's order matters: address, port and switch are
// stored before the engine and the program are created, and the tray is built on the program.
// Members are destroyed in reverse, so the tray goes before the program, then the engine, with the
// root last.
struct Fixture {
    TempRoot root;
    int port = test::FreePortRun(1);
    std::unique_ptr<Spindrel> engine;
    std::unique_ptr<CMonitorApp> app;
    std::unique_ptr<CMonitorTray> tray;

    explicit Fixture(uint32_t warn) {
        vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.1");
        vantorix::SetInt("Setup", "Port", port);
        registry::SetDword(Hive::Users, kEngineSetup, "WarnBeforeClosing", warn);
        engine = std::make_unique<Spindrel>(port);
        app = std::make_unique<CMonitorApp>(root.Path());
        tray = std::make_unique<CMonitorTray>(*app);
    }
    // Each round of the wait calls MaintainConnection again, so a first attempt that fails does
    // not end it. The result is false when the engine is not listening or the wait runs out.
    bool Connect() {
        return engine->Listening() && WaitUntil([&] {
                   app->MaintainConnection();
                   return app->Socket() && app->Socket()->IsConnected();
               });
    }
    // Finds the box by its title among the visible top-level windows; one that was closed but
    // still exists does not count, so null means none is on screen.
    QDialog* Warning() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window);
                dialog && dialog->isVisible() && dialog->windowTitle() == "Warning")
                return dialog;
        return nullptr;
    }
    // The engine answers a question sent after everything before it.
    bool EngineAnswers() {
        bool answered = false;
        QMetaObject::Connection heard =
            QObject::connect(app.get(), &CMonitorApp::engineMessage, [&](const CDVMessage& message) {
                if (message.m_code == MON_EVT_STATE) answered = true;
            });
        app->Socket()->SendCode(MON_CMD_GET_STATE);
        bool result = WaitUntil([&] { return answered; });
        // The handler writes to a local of this method, so it has to be disconnected before the
        // method returns.
        QObject::disconnect(heard);
        return result;
    }
};

// The text must match in full, mnemonic ampersand included: "&No" finds the button where "No"
// would give null.
QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

}  // namespace

TEST(StopServerPrompt, NoLeavesTheEngineRunning) {
    Fixture f(1);
    ASSERT_TRUE(f.Connect());
    f.tray->RunCommand(traycommands::kStopServer);
    QDialog* warning = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (warning = f.Warning()) != nullptr; }));
    EXPECT_FALSE(warning->isModal() && warning->windowModality() == Qt::ApplicationModal)
        << "the program's loop and timer run on";
    bool textShown = false;
    for (QLabel* label : warning->findChildren<QLabel*>())
        textShown |= label->text() == CStopServerPrompt::kText;
    EXPECT_TRUE(textShown);
    QCheckBox* dontWarn = warning->findChild<QCheckBox*>();
    ASSERT_TRUE(dontWarn);
    EXPECT_EQ(dontWarn->text(), "&Don't warn me again");
    EXPECT_FALSE(dontWarn->isChecked());
    ASSERT_TRUE(ButtonNamed(warning, "&Yes"));
    warning->grab().save("Vantorix-Warning.png");

    // A second Stop Server while it is open asks nothing more.
    f.tray->RunCommand(traycommands::kStopServer);
    // The condition is never met, so this waits out the full 100 ms and gives a second box time to
    // appear before the count.
    WaitUntil([] { return false; }, 100);
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        open += window->isVisible() && window->windowTitle() == "Warning";
    EXPECT_EQ(open, 1);

    QPushButton* no = ButtonNamed(warning, "&No");
    ASSERT_TRUE(no);
    no->click();
    EXPECT_TRUE(WaitUntil([&] { return f.Warning() == nullptr; }));
    EXPECT_TRUE(f.EngineAnswers()) << "the engine stopped";
    EXPECT_TRUE(f.engine->Running());
    // Answering No leaves the switch at the 1 the fixture stored, so the question stays on.
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "WarnBeforeClosing"), 1u);
}

TEST(StopServerPrompt, YesWithDontWarnAgainStopsTheEngineAndKeepsTheChoice) {
    Fixture f(1);
    ASSERT_TRUE(f.Connect());
    f.tray->RunCommand(traycommands::kStopServer);
    QDialog* warning = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (warning = f.Warning()) != nullptr; }));
    warning->findChild<QCheckBox*>()->setChecked(true);
    ButtonNamed(warning, "&Yes")->click();
    EXPECT_TRUE(WaitUntil([&] { return !f.engine->Running(); })) << "the engine still runs";
    // The ticked box turned the stored 1 into 0, the value with which the next test stops the
    // engine unasked.
    EXPECT_EQ(registry::GetDword(Hive::Users, kEngineSetup, "WarnBeforeClosing"), 0u);
}

TEST(StopServerPrompt, WithoutTheWarningTheEngineStopsAtOnce) {
    Fixture f(0);
    ASSERT_TRUE(f.Connect());
    f.tray->RunCommand(traycommands::kStopServer);
    EXPECT_TRUE(WaitUntil([&] { return !f.engine->Running(); }));
    EXPECT_EQ(f.Warning(), nullptr);
}
