// The connection switch's questions and About on the offscreen platform, against the real Spindrel
// reached on 127.0.0.2 (another computer to the program): the engine stopped asks "Server Shut
// Down", Retry asks again once ten seconds have passed (the program's clock is stepped), Cancel
// keeps the engine's absence, the engine back asks "Server Online", and No offers the shared
// connection in the tray menu. Dial... opens "Select Dial-Up"; About opens from the tray. While
// either is open the tray menu shows nothing. The windows' pictures are kept as Vantorix-*.png in
// the working folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <optional>

#include "monitor/core/MonitorApp.h"
#include "monitor/core/TrayMenu.h"
#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/AboutDlg.h"
#include "monitor/widgets/ConnectionPrompts.h"
#include "monitor/widgets/MonitorTray.h"
#include "monitor/widgets/MonitorWindows.h"
#include "monitor/widgets/SelectDialUp.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/LinkArea.h"

namespace {

constexpr int kEngineWaitMs = 30000;
// Long enough for a few of the program's 100 ms ticks.
constexpr int kSomeTicksMs = 400;

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The program set to reach an engine on 127.0.0.2 with the questions on; its clock runs `skew` ahead.
struct Program {
    Program() : port(test::FreePortRun(1)) {
        vantorix::SetText("Setup", "EngineIPAddr", "127.0.0.2");
        vantorix::SetInt("Setup", "Port", port);
        vantorix::SetInt("Setup", "AppPort", test::FreePortRun(1));
        vantorix::SetInt("Setup", "NoConnectSwitch", 1);
    }

    CSwitchQuestion* AwaitQuestion(const QString& title) {
        WaitUntil([&] { return prompts.OpenQuestion() && prompts.OpenQuestion()->isVisible(); },
                  kEngineWaitMs);
        CSwitchQuestion* question = prompts.OpenQuestion();
        return question && question->windowTitle() == title ? question : nullptr;
    }
    void Answer(CSwitchQuestion* question, int result) {
        question->Button(result)->click();
        WaitUntil([&] { return !prompts.OpenQuestion(); });
    }
    bool NoQuestionFor(int ms) {
        return !WaitUntil([&] { return prompts.OpenQuestion() != nullptr; }, ms);
    }
    bool Offers(int32_t command) const {
        std::vector<TrayMenuEntry> menu = app.TrayMenu();
        return std::any_of(menu.begin(), menu.end(),
                           [command](const TrayMenuEntry& entry) { return entry.item.command == command; });
    }

    TempRoot root;
    int port;
    int64_t skew = 0;
    std::optional<Spindrel> engine;
    CMonitorApp app{root.Path(), [this] { return SteadyMs() + skew; }};
    CConnectionPrompts prompts{app};
};

void Keep(QWidget& window, const char* name) {
    window.grab().save(QString("Vantorix-%1.png").arg(name));
}

template <class T>
T* OpenWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(window); found && found->isVisible()) return found;
    return nullptr;
}

}  // namespace

TEST(ConnectionPrompts, EngineGoneRetryCancelAndBack) {
    Program program;
    program.engine.emplace(program.port);
    ASSERT_TRUE(program.engine->Listening());
    program.app.Start();
    ASSERT_TRUE(WaitUntil([&] { return !(program.app.State() & 4); }, kEngineWaitMs));
    EXPECT_TRUE(program.NoQuestionFor(kSomeTicksMs));

    program.engine.reset();
    CSwitchQuestion* question = program.AwaitQuestion("Server Shut Down");
    ASSERT_NE(question, nullptr);
    for (int result : {1, 2, 3})
        EXPECT_NE(question->Button(result), nullptr) << result;
    Keep(*question, "server-shut-down");
    program.Answer(question, CConnectionSwitch::kRetry);
    EXPECT_EQ(program.app.ConnectionSwitch().LastServerState(), 0);
    // Within ten seconds of Retry nothing is asked; past them the question comes back.
    program.skew += CConnectionSwitch::kRetryWaitMs - 1000;
    EXPECT_TRUE(program.NoQuestionFor(kSomeTicksMs));
    program.skew += 1000;
    question = program.AwaitQuestion("Server Shut Down");
    ASSERT_NE(question, nullptr);
    program.Answer(question, CConnectionSwitch::kCancel);
    EXPECT_EQ(vantorix::GetInt("Setup", "Last Server State", 0), 4);
    program.skew += 60000;
    EXPECT_TRUE(program.NoQuestionFor(kSomeTicksMs));
    EXPECT_FALSE(program.Offers(traycommands::kUseSharedConnection));

    program.engine.emplace(program.port);
    question = program.AwaitQuestion("Server Online");
    ASSERT_NE(question, nullptr);
    for (int result : {1, 2})
        EXPECT_NE(question->Button(result), nullptr) << result;
    Keep(*question, "server-online");
    program.Answer(question, CConnectionSwitch::kNo);
    EXPECT_EQ(vantorix::GetInt("Setup", "Last Server State", 4), 0);
    EXPECT_TRUE(program.Offers(traycommands::kUseSharedConnection));
    program.app.RunCommand(traycommands::kUseSharedConnection);
    EXPECT_FALSE(program.Offers(traycommands::kUseSharedConnection));
    EXPECT_TRUE(program.NoQuestionFor(kSomeTicksMs));
}

TEST(ConnectionPrompts, DialOpensSelectDialUpAndHoldsTheMenu) {
    Program program;
    program.app.Start();
    // No engine ever: the first question waits ten seconds from the start.
    EXPECT_TRUE(program.NoQuestionFor(kSomeTicksMs));
    program.skew += CConnectionSwitch::kRetryWaitMs + 1;
    CSwitchQuestion* question = program.AwaitQuestion("Server Shut Down");
    ASSERT_NE(question, nullptr);
    program.Answer(question, CConnectionSwitch::kDial);
    ASSERT_TRUE(WaitUntil([] { return OpenWindow<CSelectDialUp>() != nullptr; }));
    CSelectDialUp* dialUp = OpenWindow<CSelectDialUp>();
    EXPECT_EQ(dialUp->windowTitle(), "Select Dial-Up");
    EXPECT_TRUE(program.app.TrayMenu().empty());
    EXPECT_EQ(program.app.ConnectionSwitch().LastServerState(), 0);
    program.skew += 60000;
    EXPECT_TRUE(program.NoQuestionFor(kSomeTicksMs));
    dialUp->reject();
    ASSERT_TRUE(WaitUntil([] { return OpenWindow<CSelectDialUp>() == nullptr; }));
    EXPECT_EQ(vantorix::GetInt("Setup", "Last Server State", 0), 4);
    EXPECT_FALSE(program.app.TrayMenu().empty());
}

TEST(ConnectionPrompts, AboutFromTheTray) {
    Program program;
    CMonitorTray tray(program.app);
    CMonitorWindows windows(program.app);
    QObject::connect(&tray, &CMonitorTray::windowRequested, &windows, &CMonitorWindows::Open);
    tray.RunCommand(traycommands::kAbout);
    ASSERT_TRUE(WaitUntil([] { return OpenWindow<CAboutDlg>() != nullptr; }));
    CAboutDlg* about = OpenWindow<CAboutDlg>();
    EXPECT_EQ(about->windowTitle(), "About Vantorix");
    ASSERT_NE(CMonitorApp::GetVersionText(), "N/A");
    EXPECT_EQ(about->VersionText()->text().toStdString(), "Version " + CMonitorApp::GetVersionText());
    EXPECT_TRUE(program.app.TrayMenu().empty());
    // Asked again: the same window.
    tray.RunCommand(traycommands::kAbout);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenWindow<CAboutDlg>(), about);
    // Both link texts and both pictures open the maker's pages.
    std::vector<QString> links;
    for (const CLinkArea* link : about->findChildren<CLinkArea*>())
        links.push_back(link->Url().toString());
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<QString>{CAboutDlg::kMakerSite, CAboutDlg::kMakerSite,
                                           CAboutDlg::kSalesPage, CAboutDlg::kSalesPage}));
    Keep(*about, "about");
    about->accept();
    ASSERT_TRUE(WaitUntil([] { return OpenWindow<CAboutDlg>() == nullptr; }));
    EXPECT_FALSE(program.app.TrayMenu().empty());
}
