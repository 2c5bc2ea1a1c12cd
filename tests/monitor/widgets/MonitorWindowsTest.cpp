// The Properties sheet and the Status window against the real Spindrel on the offscreen platform:
// the pages an engine on this computer or elsewhere allows, a port changed on the General page,
// the Status window's title and figures following the engine, one window of each at a time. The
// windows' pictures are kept as Vantorix-*.png in the working folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "monitor/core/ConnectionModel.h"
#include "monitor/core/TrayMenu.h"
#include "monitor/core/VantorixProfile.h"
#include "monitor/widgets/ConnectionPage.h"
#include "monitor/widgets/ConnectionPanel.h"
#include "monitor/widgets/GeneralOptions.h"
#include "monitor/widgets/MonitorWindows.h"
#include "monitor/widgets/PropertiesDlg.h"
#include "monitor/widgets/StatusDlg.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DunPerf.h"
#include "shared/records/MonitorCodes.h"
#include "tests/monitor/Spindrel.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/core/HelpSeam.h"

namespace {

constexpr int kEngineWaitMs = 30000;

// The engine in this test's root, and the program set to reach it at `address`.
struct Program {
    explicit Program(const std::string& address = "127.0.0.1", bool startEngine = true)
        : port(test::FreePortRun(1)) {
        vantorix::SetText("Setup", "EngineIPAddr", address);
        vantorix::SetInt("Setup", "Port", port);
        vantorix::SetInt("Setup", "AppPort", test::FreePortRun(1));
        if (startEngine) StartEngine();
    }
    void StartEngine() { engine.emplace(port); }
    // Connected, with the engine's first reports taken: the link's name answered and the engine's
    // switches (they end with the satellite's) came.
    bool Reached() {
        if (engine && !engine->Listening()) return false;
        bool named = false, switches = false;
        QObject::connect(&app, &CMonitorApp::engineMessage, &app, [&](const CDVMessage& message) {
            if (message.m_code == MON_EVT_CONNECTION_NAME) named = true;
            if (message.m_code == MON_EVT_SATELLITE_AVAILABLE) switches = true;
        });
        app.Start();
        bool reached = WaitUntil([&] { return named && switches; }, kEngineWaitMs);
        QObject::disconnect(&app, &CMonitorApp::engineMessage, &app, nullptr);
        return reached;
    }

    TempRoot root;
    int port;
    std::optional<Spindrel> engine;
    CMonitorApp app{root.Path()};
};

void SetEngineSwitch(const char* name, uint32_t value) {
    registry::SetDword(Hive::Users, kEngineSetup, name, value);
}

std::vector<std::string> PageClasses(const CPropertySheet& sheet) {
    std::vector<std::string> classes;
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        classes.push_back(sheet.GetPage(i)->metaObject()->className());
    return classes;
}

void Keep(QWidget& window, const char* name) {
    window.grab().save(QString("Vantorix-%1.png").arg(name));
}

struct PageCase {
    const char* name;
    const char* address;
    std::vector<std::pair<const char*, uint32_t>> switches;
    bool satellite;
    std::vector<std::string> pages;
};

TEST(PropertiesSheet, PagesByEngineAndAllowValues) {
    const std::vector<std::string> own = {"CConnectionPage", "CGeneralOptions"};
    const std::vector<std::string> local = {"CConnectionPage", "CGeneralOptions",   "CTestLan",
                                            "CServerOptions",  "CIpRangesPropPage", "CDodOptions"};
    const std::vector<PageCase> cases = {
        // The engine's own address, 127.0.0.2, counts as another computer's.
        {"remote, all 0", "127.0.0.2", {}, false, own},
        {"remote, LAN test and config",
         "127.0.0.2",
         {{"AllowLanTest", 1}, {"AllowRemoteConfig", 1}},
         false,
         {"CConnectionPage", "CGeneralOptions", "CTestLan", "CServerOptions", "CIpRangesPropPage"}},
        {"remote, dialer",
         "127.0.0.2",
         {{"AllowConfigDialer", 1}},
         false,
         {"CConnectionPage", "CGeneralOptions", "CDodOptions"}},
        {"remote, dialer, satellite", "127.0.0.2", {{"AllowConfigDialer", 1}}, true, own},
        {"local, all 0", "127.0.0.1", {}, false, local},
        {"local, satellite",
         "127.0.0.1",
         {},
         true,
         {"CConnectionPage", "CGeneralOptions", "CTestLan", "CServerOptions", "CIpRangesPropPage"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(c.address, false);
        for (const char* name : {"AllowLanTest", "AllowRemoteConfig", "AllowConfigDialer", "AllowConfigICS"})
            SetEngineSwitch(name, 0);
        for (const auto& [name, value] : c.switches)
            SetEngineSwitch(name, value);
        program.StartEngine();
        ASSERT_TRUE(program.Reached());
        // This computer has no satellite link: the engine's notice is played.
        if (c.satellite)
            program.app.OnEngineMessage(
                CDVMessage(CConfigMessage::Reply(MON_EVT_SATELLITE_AVAILABLE, 1, "1")));
        std::vector<std::string> expected = c.pages;
        // Sharing is this machine's to offer (nft present): on this computer its page follows IP Ranges.
        if (std::string(c.address) == "127.0.0.1" && program.app.IcsAvailable() == 1)
            expected.insert(std::find(expected.begin(), expected.end(), "CIpRangesPropPage") + 1,
                            "CICSConfiguration");
        int lastPage = 0;
        CPropertiesDlg sheet(program.app, &lastPage);
        EXPECT_EQ(PageClasses(sheet), expected);
    }
}

TEST(PropertiesSheet, UnreachableEngineShowsOnlyTheProgramsPages) {
    Program program("127.0.0.1", false);
    program.app.Start();
    int lastPage = 0;
    CPropertiesDlg sheet(program.app, &lastPage);
    EXPECT_EQ(PageClasses(sheet), (std::vector<std::string>{"CConnectionPage", "CGeneralOptions"}));
}

TEST(PropertiesSheet, PortChangeReconnectsToTheNewPort) {
    Program program;
    ASSERT_TRUE(program.Reached());
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    int lastPage = 0;
    auto* sheet = new CPropertiesDlg(program.app, &lastPage);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    ASSERT_TRUE(sheet->SetActivePage(1));
    auto* general = qobject_cast<CGeneralOptions*>(sheet->GetActivePage());
    ASSERT_TRUE(general);
    Keep(*sheet, "properties-general");
    QPushButton* apply = sheet->Button(QDialogButtonBox::Apply);
    EXPECT_FALSE(apply->isEnabled());

    // A port out of range is refused and nothing moves.
    general->PortField()->selectAll();
    QTest::keyClicks(general->PortField(), "70000");
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_TRUE(general->IsModified());
    EXPECT_EQ(vantorix::EnginePort(), program.port);
    for (QWidget* box : QApplication::topLevelWidgets())
        if (auto* message = qobject_cast<QMessageBox*>(box); message && message->isVisible())
            message->accept();

    general->PortField()->selectAll();
    QTest::keyClicks(general->PortField(), QString::number(other.serverPort()));
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(vantorix::EnginePort(), other.serverPort());
    // Dropped at once: nothing is known of the engine until the new one answers.
    EXPECT_EQ(program.app.State(), kStateEngineUnreachable);
    ASSERT_TRUE(WaitUntil([&] { return other.hasPendingConnections() || other.waitForNewConnection(0); },
                          kEngineWaitMs));

    // OK back to the engine: connected again, its state reported.
    other.close();
    general->PortField()->selectAll();
    QTest::keyClicks(general->PortField(), QString::number(program.port));
    QPointer<CPropertiesDlg> alive(sheet);
    sheet->Button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(WaitUntil([&] { return !alive; }));
    EXPECT_EQ(lastPage, 1);
    EXPECT_TRUE(WaitUntil([&] { return program.app.State() == kStateNotReachable; }, kEngineWaitMs));
    EXPECT_EQ(vantorix::EnginePort(), program.port);
    // The sheet's place is kept.
    EXPECT_TRUE(vantorix::LoadPosition("Position").IsKept());
}

TEST(PropertiesSheet, AddressChangeReconnectsAndOkWithoutEditsPinsNothing) {
    Program program;
    ASSERT_TRUE(program.Reached());
    registry::DeleteValue(Hive::CurrentUser, std::string(vantorix::kProfileKey) + "\\Setup", "EngineIPAddr");
    {
        int lastPage = 1;
        CPropertiesDlg sheet(program.app, &lastPage);
        sheet.show();
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        sheet.accept();
    }
    EXPECT_EQ(vantorix::GetText("Setup", "EngineIPAddr", "unset"), "unset");

    int lastPage = 1;
    CPropertiesDlg sheet(program.app, &lastPage);
    sheet.show();
    auto* general = qobject_cast<CGeneralOptions*>(sheet.GetActivePage());
    ASSERT_TRUE(general);
    general->AddressField()->selectAll();
    QTest::keyClicks(general->AddressField(), "localhost");
    general->AdvancedBox()->click();
    sheet.accept();
    EXPECT_EQ(vantorix::GetText("Setup", "EngineIPAddr", ""), "localhost");
    EXPECT_TRUE(vantorix::PropsByDefault());
    EXPECT_EQ(program.app.State(), kStateEngineUnreachable);
    EXPECT_TRUE(WaitUntil([&] { return program.app.State() == kStateNotReachable; }, kEngineWaitMs));
}

TEST(StatusWindow, TitleAndFiguresFollowTheEngine) {
    Program program;
    ASSERT_TRUE(program.Reached());
    CMonitorWindows windows(program.app);
    windows.Open(1043);
    QPointer<CStatusDlg> status = windows.StatusDialog();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(status->isModal());
    // While it is open the tray menu keeps only what brings a window forward.
    auto hasClose = [&] {
        for (const TrayMenuEntry& entry : program.app.TrayMenu())
            if (entry.item.command == traycommands::kClose) return true;
        return false;
    };
    EXPECT_FALSE(hasClose());
    // A second request brings the same window forward.
    windows.Open(1043);
    EXPECT_EQ(windows.StatusDialog(), status.data());
    EXPECT_TRUE(WaitUntil([&] { return status->windowTitle() == "Not Connected to the Internet"; }));
    ConnectionView view = status->Panel()->View();
    EXPECT_EQ(view.bytesReceived, "N/A");
    EXPECT_TRUE(view.connectVisible);
    EXPECT_TRUE(status->AdvancedButton()->isVisible());  // the engine is this computer's
    Keep(*status, "status-not-connected");

    // This namespace gets a default route: the engine finds the Internet reached.
    ASSERT_EQ(std::system("ip route add default dev lan0"), 0);
    EXPECT_TRUE(
        WaitUntil([&] { return status->windowTitle() == "Connected to the Internet"; }, kEngineWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return status->Panel()->View().duration != "N/A"; }, kEngineWaitMs));
    view = status->Panel()->View();
    EXPECT_NE(view.bytesReceived, "N/A");
    // Reached through an interface the engine did not bring up: nothing to connect or disconnect.
    EXPECT_FALSE(status->Panel()->ConnectButton()->isVisible());
    EXPECT_FALSE(status->Panel()->DisconnectButton()->isVisible());
    Keep(*status, "status-connected");

    ASSERT_EQ(std::system("ip route del default dev lan0"), 0);
    EXPECT_TRUE(
        WaitUntil([&] { return status->windowTitle() == "Not Connected to the Internet"; }, kEngineWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return status->Panel()->View().bytesReceived == "N/A"; }));

    // Advanced... closes the window and opens the sheet in its place.
    status->AdvancedButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return !status && windows.PropertiesSheet(); }));
    CPropertiesDlg* sheet = windows.PropertiesSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->isModal());
    windows.Open(1036);
    EXPECT_EQ(windows.PropertiesSheet(), sheet);
    auto* connection = qobject_cast<CConnectionPage*>(sheet->GetActivePage());
    ASSERT_TRUE(connection);
    Keep(*sheet, "properties-connection");
    // Status Only... closes the sheet as Cancel and opens the Status window.
    QPointer<CPropertiesDlg> sheetAlive(sheet);
    connection->StatusOnlyButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return !sheetAlive && windows.StatusDialog(); }));
    ASSERT_TRUE(windows.StatusDialog());
    QPointer<CStatusDlg> last = windows.StatusDialog();
    last->close();
    EXPECT_TRUE(WaitUntil([&] { return !last; }));
    EXPECT_TRUE(hasClose());
    EXPECT_TRUE(vantorix::LoadPosition("Position2").IsKept());
}

TEST(StatusWindow, WithoutAdsTheWindowEndsAtItsButtons) {
    Program program("127.0.0.1", false);
    CStatusDlg withAds(program.app);
    withAds.show();
    vantorix::SetInt("Setup", "ShowAds", 0);
    CStatusDlg without(program.app);
    without.show();
    EXPECT_TRUE(withAds.Panel()->AdsArea()->isVisible());
    EXPECT_FALSE(without.Panel()->AdsArea()->isVisible());
    EXPECT_LT(without.height(), withAds.height());
    // The engine cannot be reached: the plain title.
    EXPECT_EQ(without.windowTitle(), "Vantorix Status");
}

}  // namespace

namespace {

TEST(PropertiesSheet, F1OpensThePagesTopicAfterTheDebugBox) {
    Program program("127.0.0.1", false);
    std::vector<int64_t> asked;
    CHelpSeam seam;
    seam.SetViewer([&](CHelpSeam::Request, int64_t context) { asked.push_back(context); });
    CHelpSeam::SetProgram(&seam);
    int lastPage = 1;
    CPropertiesDlg sheet(program.app, &lastPage);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_F1);
    EXPECT_EQ(asked, std::vector<int64_t>{CGeneralOptions::kHelpId});

    vantorix::SetInt("Setup", "DebugHelp", 1);
    ASSERT_TRUE(sheet.SetActivePage(0));
    QTest::keyClick(&sheet, Qt::Key_F1);
    QMessageBox* box = sheet.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().startsWith("Help file path:\t\""));
    EXPECT_TRUE(box->text().endsWith("\nHelp message ID:\t103"));
    // The topic opens once the box is closed.
    EXPECT_EQ(asked.size(), 1u);
    box->accept();
    EXPECT_EQ(asked, (std::vector<int64_t>{CGeneralOptions::kHelpId, CConnectionPage::kHelpId}));
    CHelpSeam::SetProgram(nullptr);
}

TEST(PropertiesSheet, LabelsNameTheirFields) {
    Program program("127.0.0.1", false);
    int lastPage = 1;
    CPropertiesDlg sheet(program.app, &lastPage);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &sheet; }));
    auto* general = qobject_cast<CGeneralOptions*>(sheet.GetActivePage());
    ASSERT_TRUE(general);
    // Each field is its label's buddy: the mnemonic reaches it.
    for (QLabel* label : general->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(label->buddy());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), general->PortField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), general->AddressField());
}

}  // namespace

namespace {

CDVMessage Sample(int32_t received, int32_t sent) {
    CDunPerf sample;
    sample.m_bytesReceived = received;
    sample.m_bytesSent = sent;
    sample.m_connectSpeed = 1500000;
    sample.m_connectTime = CTime(1000);
    sample.m_sampleTime = CTime(1000 + 100 * 3600);
    std::string message;
    CConfigMessage::Fault fault;
    EXPECT_TRUE(CConfigMessage::BuildObject(MON_EVT_PERFORMANCE, '+', sample, message, fault));
    return CDVMessage(message);
}

TEST(StatusWindow, DisconnectAfterTrafficAsksWithoutHoldingTheLoop) {
    Program program("127.0.0.1", false);
    vantorix::SavePosition("Position2", {40, 50, 300, 400});
    CStatusDlg status(program.app);
    status.show();
    // Where it stood last, at its own size.
    EXPECT_EQ(status.pos(), QPoint(40, 50));
    EXPECT_NE(status.width(), 260);
    const qint64 unreachableIcon = status.windowIcon().cacheKey();
    // The engine's own link is up and carries traffic.
    program.app.OnEngineMessage(CDVMessage(CConfigMessage::Reply(MON_EVT_STATE, 1, "17")));
    // The small icon follows the tray's.
    EXPECT_NE(status.windowIcon().cacheKey(), unreachableIcon);
    program.app.OnEngineMessage(Sample(1000, 2000));
    program.app.OnEngineMessage(Sample(1500, 2500));
    ASSERT_TRUE(program.app.DisconnectNeedsQuestion());
    ASSERT_TRUE(WaitUntil([&] { return status.Panel()->DisconnectButton()->isVisible(); }));
    EXPECT_EQ(status.Panel()->View().speed, "1.5 Mbps");
    EXPECT_EQ(status.Panel()->View().duration, "100:00:00");
    EXPECT_EQ(status.windowTitle(), "Connected to the Internet");

    status.Panel()->DisconnectButton()->click();
    QPointer<QMessageBox> box = status.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    // A second click while it is open asks nothing more.
    status.Panel()->DisconnectButton()->click();
    EXPECT_EQ(status.findChildren<QMessageBox*>().size(), 1);
    box->button(QMessageBox::No)->click();
    EXPECT_TRUE(WaitUntil([&] { return !box; }));

    // The link went down: the figures go back to "N/A" once.
    program.app.OnEngineMessage(CDVMessage(CConfigMessage::Reply(MON_EVT_STATE, 1, "2")));
    EXPECT_TRUE(WaitUntil([&] { return status.Panel()->View().speed == "N/A"; }));
    EXPECT_EQ(status.windowTitle(), "Not Connected to the Internet");
}

}  // namespace
