// The proxy settings dialog and the IP Ranges view against a real engine, each change checked by a
// real client: a TCP mapping made through the dialog carries curl to a python3 origin, listens only
// on the address it is bound to, and is still there after the engine restarts; bad input is refused
// with its message and nothing reaches the engine. From a LAN computer (a namespace of its own over
// a veth pair) the HTTP proxy admits the client only while the IP Ranges view lists its range, and
// the service's own ranges, edited on its IP Ranges page (a range loaded from the engine removed),
// decide instead when they are on. Pictures go to the working folder: BFTrevallo-proxy-general.png,
// BFTrevallo-proxy-binding.png, BFTrevallo-proxy-ip-ranges.png, BFTrevallo-proxy-logging.png and
// BFTrevallo-ip-ranges.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <optional>

#include "admin/core/AdministrationItems.h"
#include "admin/core/CommandLine.h"
#include "admin/core/IPMaskList.h"
#include "admin/core/IPRangeRules.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/ServersItem.h"
#include "admin/widgets/IPRangeFields.h"
#include "admin/widgets/IPRangesView.h"
#include "admin/widgets/ProxyBinding.h"
#include "admin/widgets/ProxyGeneral.h"
#include "admin/widgets/ProxyIPRanges.h"
#include "admin/widgets/ProxyLogging.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/UserLink.h"
#include "tests/platform/LoopbackPorts.h"
#include "ui/core/Form.h"

namespace {

using namespace widgettest;

constexpr const char* kMappingName = "Origin mapping";

// curl's output, or "refused" when it got no answer. `netns`: run in that namespace.
std::string Curl(const QStringList& args, const QString& netns = {}) {
    QStringList command = {"-sS", "--noproxy", "", "--max-time", "10"};
    command += args;
    QProcess curl;
    if (netns.isEmpty())
        curl.start("curl", command);
    else
        curl.start("ip", QStringList{"netns", "exec", netns, "curl"} + command);
    WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 30000);
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) return "refused";
    return curl.readAllStandardOutput().toStdString();
}

std::string Page(const char* host, int port) {
    return Curl({QString("http://%1:%2/page.html").arg(host).arg(port)});
}

const std::string kPage(100, 'x');

CServerConnection& ConnectionOf(const Program& program) {
    return *program.frame.Connections().Connections().front();
}

CDVServers& ServersOf(const Program& program) {
    auto* servers = dynamic_cast<CDVServers*>(ConnectionOf(program).FindItem(item_type::kServers));
    servers->Refresh();
    WaitFor([servers] { return !servers->HostAddresses().empty() && !servers->Records().empty(); });
    return *servers;
}

template <class Record>
const Record* FindProxy(const CDVServers& servers, const std::function<bool(const Record&)>& match) {
    for (const auto& record : servers.Records())
        if (auto* proxy = dynamic_cast<const Record*>(record.get()); proxy && match(*proxy)) return proxy;
    return nullptr;
}

const CTCPMapProxy* Mapping(const CDVServers& servers) {
    return FindProxy<CTCPMapProxy>(servers, [](const CTCPMapProxy& p) { return p.m_name == kMappingName; });
}

template <class PageClass>
PageClass* ShowPageOf(CProxySettingsDlg& dialog) {
    for (int i = 0; i < dialog.PageCount(); ++i) {
        if (auto* page = dynamic_cast<PageClass*>(dialog.Page(i))) {
            dialog.ShowPage(i);
            return page;
        }
    }
    return nullptr;
}

std::vector<std::string> Lines(const CIPRangeFields& fields) {
    std::vector<std::string> lines;
    for (int row = 0; row < fields.List()->count(); ++row)
        lines.push_back(fields.List()->item(row)->text().toStdString());
    return lines;
}

// Types a range as a person does: the upper field follows the lower one, then the upper one is
// edited when it differs.
void TypeRange(CIPRangeFields& fields, const QString& lower, const QString& upper) {
    fields.LowerBox()->setFocus();
    QTest::keyClicks(fields.LowerBox(), lower);
    if (upper != lower) {
        fields.UpperBox()->setFocus();
        fields.UpperBox()->selectAll();
        QTest::keyClicks(fields.UpperBox(), upper);
    }
}

// Runs the dialog on `proxy` as the lists do, `edit` changing its pages, then OK; whether it
// closed with OK. Boxes the dialog shows are kept in `driver`.
bool EditAndAccept(CProxy& proxy, const Program& program, const std::function<void(CProxySettingsDlg&)>& edit,
                   ModalDriver& driver) {
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CProxySettingsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        edit(*dialog);
        Later(dialog, [dialog] { dialog->Button(QDialogButtonBox::Ok)->click(); });
    });
    return RunProxySettings(proxy, ConnectionOf(program), const_cast<CMainFrame*>(&program.frame));
}

bool EditAndAccept(CProxy& proxy, const Program& program,
                   const std::function<void(CProxySettingsDlg&)>& edit) {
    ModalDriver driver;
    return EditAndAccept(proxy, program, edit, driver);
}

void Save(QWidget& window, const char* file) {
    ASSERT_TRUE(window.grab().save(file));
}

class ProxySettings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(engine->Port(), 0) << engine->Log();
        ASSERT_NE(origin.Port(), 0);
        StartProgram();
    }
    void StartProgram() {
        program = std::make_unique<Program>(engine->Port());
        ASSERT_TRUE(program->LoggedIn());
        program->frame.show();
    }

    TempRoot root;
    std::optional<EngineProcess> engine{std::in_place};
    Origin origin{root.Path() + "/www", {{"page.html", 100}}};
    std::unique_ptr<Program> program;
};

TEST_F(ProxySettings, NewMappingCarriesCurlListensWhereBoundAndOutlivesARestart) {
    CDVServers& servers = ServersOf(*program);
    ASSERT_FALSE(servers.HostAddresses().empty());
    const int port = test::FreePortRun(1);

    CTCPMapProxy proxy;
    servers.PrepareNewProxy(proxy);
    EXPECT_EQ(proxy.m_hostAddresses, servers.HostAddresses());
    // What the mapping's own page sets.
    proxy.m_remoteHost = "127.0.0.1";
    proxy.m_remotePort = origin.Port();
    ForgetProxySettingsPage();
    ASSERT_TRUE(EditAndAccept(proxy, *program, [&](CProxySettingsDlg& dialog) {
        // A new service opens on General.
        EXPECT_EQ(dialog.ShownPage(), dialog.Page(0));
        EXPECT_EQ(dialog.windowTitle().toStdString(), proxy.GetDefaultName());
        auto* general = ShowPageOf<CProxyGeneral>(dialog);
        ASSERT_NE(general, nullptr);
        EXPECT_FALSE(general->LastPortBox()->isVisibleTo(general));
        general->NameBox()->setText(kMappingName);
        general->PortBox()->setText(QString::number(port));
        Save(dialog, "BFTrevallo-proxy-general.png");
        ASSERT_NE(ShowPageOf<CProxyBinding>(dialog), nullptr);
        Save(dialog, "BFTrevallo-proxy-binding.png");
        ASSERT_NE(ShowPageOf<CProxyLogging>(dialog), nullptr);
        Save(dialog, "BFTrevallo-proxy-logging.png");
    }));
    EXPECT_EQ(proxy.m_name, kMappingName);
    EXPECT_EQ(proxy.m_port, port);
    // An untouched time-out goes back as it came.
    EXPECT_EQ(proxy.m_idleTimeOut, CTCPMapProxy().m_idleTimeOut);
    ASSERT_TRUE(servers.SendProxy(proxy, CFG_ADD_TCP_MAP_PROXY));
    ASSERT_TRUE(WaitFor([&] { return Mapping(servers) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return Page("127.0.0.1", port) == kPage; }, 30000)) << engine->Log();

    // Bound to 127.0.0.2 only, through the Binding page, on a copy as the list edits.
    std::unique_ptr<CProxy> copy = CopyRecord<CProxy>(*Mapping(servers));
    ASSERT_TRUE(EditAndAccept(*copy, *program, [&](CProxySettingsDlg& dialog) {
        // The dialog opens on the page the last one closed on.
        EXPECT_EQ(dialog.ShownPage()->windowTitle(), "Logging");
        auto* binding = ShowPageOf<CProxyBinding>(dialog);
        binding->ModeButton(1)->click();
        EXPECT_TRUE(binding->AddressBox()->isEnabled());
        binding->AddressBox()->setEditText("127.0.0.2");
    }));
    EXPECT_EQ(copy->m_bindMode, CProxy::kBindOwnAddress);
    ASSERT_TRUE(servers.SendProxy(*copy, CFG_MODIFY_TCP_MAP_PROXY));
    ASSERT_TRUE(WaitFor([&] { return Page("127.0.0.2", port) == kPage; }, 30000)) << engine->Log();
    EXPECT_EQ(Page("127.0.0.1", port), "refused");

    // The engine keeps it: after a restart the mapping is listed as set and carries curl again.
    program.reset();
    engine.reset();
    engine.emplace();
    ASSERT_NE(engine->Port(), 0) << engine->Log();
    StartProgram();
    CDVServers& again = ServersOf(*program);
    ASSERT_TRUE(WaitFor([&] { return Mapping(again) != nullptr; }));
    const CTCPMapProxy& kept = *Mapping(again);
    EXPECT_EQ(kept.m_port, port);
    EXPECT_EQ(kept.m_bindMode, CProxy::kBindOwnAddress);
    EXPECT_EQ(kept.m_bindAddress, "127.0.0.2");
    EXPECT_EQ(kept.m_remotePort, origin.Port());
    EXPECT_TRUE(WaitFor([&] { return Page("127.0.0.2", port) == kPage; }, 30000)) << engine->Log();
}

// Each refusal says its message, keeps the dialog open on the page, and Cancel then sends nothing.
TEST_F(ProxySettings, BadInputIsRefusedAndNothingReachesTheEngine) {
    CDVServers& servers = ServersOf(*program);
    const size_t services = servers.Records().size();
    CTCPMapProxy proxy;
    servers.PrepareNewProxy(proxy);
    const std::string name = proxy.m_name;
    ForgetProxySettingsPage();

    ModalDriver driver;
    CProxySettingsDlg* dialog = nullptr;
    CProxyGeneral* general = nullptr;
    CIPRangeFields* ranges = nullptr;
    auto clickOk = [&] { Later(dialog, [&] { dialog->Button(QDialogButtonBox::Ok)->click(); }); };
    auto answerThen = [&](std::function<void()> next) {
        driver.Then([next](QWidget* box) {
            ModalDriver::CloseBox(box);
            next();
        });
    };
    driver.Then([&](QWidget* modal) {
        dialog = dynamic_cast<CProxySettingsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        general = ShowPageOf<CProxyGeneral>(*dialog);
        general->NameBox()->clear();
        clickOk();
    });
    answerThen([&] {
        general->NameBox()->setText("Fine name");
        general->PortBox()->setText("70000");
        clickOk();
    });
    answerThen([&] {
        general->PortBox()->setText("8123");
        general->TimeOutBox()->setText("4");
        clickOk();
    });
    answerThen([&] {
        auto* page = ShowPageOf<CProxyIPRanges>(*dialog);
        page->Body().UseOwnBox()->click();
        ranges = page->Body().Fields();
        TypeRange(*ranges, "10.0.0.1", "10.0.0");
        Later(dialog, [&] { ranges->AddButton()->click(); });
    });
    answerThen([&] {
        EXPECT_TRUE(Lines(*ranges).empty());
        Later(dialog, [&] { dialog->reject(); });
    });
    EXPECT_FALSE(RunProxySettings(proxy, ConnectionOf(*program), &program->frame));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(driver.BoxTexts(),
              (std::vector<std::string>{CProxyGeneralRules::kNameBlank, CForm::RangeText(1, 65535),
                                        CForm::RangeText(5, 60000), ip_ranges::kInvalidAddress}));

    // The engine's list answers a fresh request with the services it had.
    program.reset();
    StartProgram();
    CDVServers& again = ServersOf(*program);
    ASSERT_TRUE(WaitFor([&] { return again.Records().size() >= services; }));
    EXPECT_EQ(again.Records().size(), services);
    EXPECT_EQ(FindProxy<CProxy>(again, [&](const CProxy& p) { return p.m_name == name || p.m_port == 8123; }),
              nullptr);
}

TEST_F(ProxySettings, ViewRefusesABadRangeAndSendsNothing) {
    program->Select("IP Ranges");
    auto* view = program->Pane<CIPMasksView>();
    ASSERT_NE(view, nullptr);
    CIPRangeFields& fields = *view->Fields();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 3; }));
    TypeRange(fields, "10.0.0", "10.0.0");
    ModalDriver driver;
    driver.Then(ModalDriver::CloseBox);
    Later(view, [&] { fields.AddButton()->click(); });
    ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{ip_ranges::kInvalidRange});
    // A good range after it comes back from the engine; the bad one never went.
    fields.LowerBox()->clear();
    fields.UpperBox()->clear();
    TypeRange(fields, "255.255.255.255", "255.255.255.255");
    fields.AddButton()->click();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 4; }));
    EXPECT_EQ(Lines(fields).back(), "255.255.255.255\t255.255.255.255");
    Save(program->frame, "BFTrevallo-ip-ranges.png");
}

// Started with "-ipmasks": the note on the private ranges comes once, when the engine's three have
// come, and not when the list is back at three after another range came and went.
TEST(IPRangesNote, OnceWhenThePrivateRangesHaveCome) {
    TempRoot root;
    CTrevalloSwitches::Parse("-ipmasks").Apply();
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    ModalDriver driver;
    driver.Then(ModalDriver::CloseBox);
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();
    program.Select("IP Ranges");
    auto* view = program.Pane<CIPMasksView>();
    ASSERT_NE(view, nullptr);
    CIPRangeFields& fields = *view->Fields();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 3 && driver.Done(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{ip_ranges::kPrivateRangesEntered});
    TypeRange(fields, "203.0.113.9", "203.0.113.9");
    fields.AddButton()->click();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 4; }));
    fields.List()->setCurrentRow(3);
    fields.RemoveButton()->click();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 3; }));
    // The selection stays at the same place, or on the new last line.
    EXPECT_EQ(fields.List()->currentRow(), 2);
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(driver.BoxTexts().size(), 1u);
}

// A LAN computer: a namespace of its own holding the other end of the test network's card.
class LanClient : public ProxySettings {
  protected:
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "needs root in the test's network to make a namespace";
        m_netns = QString("qbpd%1").arg(getpid());
        for (QStringList command : {QStringList{"netns", "add", m_netns},
                                    {"link", "set", "lan1", "netns", m_netns},
                                    {"-n", m_netns, "addr", "add", "198.51.100.7/24", "dev", "lan1"},
                                    {"-n", m_netns, "link", "set", "lan1", "up"},
                                    {"-n", m_netns, "link", "set", "lo", "up"}}) {
            if (QProcess::execute("ip", command) != 0) GTEST_SKIP() << "no LAN namespace";
        }
        m_origin.start("ip", {"netns", "exec", m_netns, "python3", "-m", "http.server", "8000", "--bind",
                              "198.51.100.7", "--directory", QString::fromStdString(root.Path() + "/www")});
        ProxySettings::SetUp();
        ASSERT_TRUE(
            WaitFor([this] { return Curl({"http://198.51.100.7:8000/page.html"}, m_netns) == kPage; }));
    }
    void TearDown() override {
        m_origin.kill();
        m_origin.waitForFinished();
        if (!m_netns.isEmpty()) QProcess::execute("ip", {"netns", "del", m_netns});
    }
    // The client through the HTTP proxy on the machine's LAN address.
    std::string Fetch() const {
        return Curl(
            {"-x", QString("http://198.51.100.2:%1").arg(ProxyPort()), "http://198.51.100.7:8000/page.html"},
            m_netns);
    }
    bool FetchGives(bool admitted) const {
        return WaitFor([&] { return (Fetch() == kPage) == admitted; }, 30000);
    }

    QString m_netns;
    QProcess m_origin;
};

TEST_F(LanClient, AdmittedWhileItsRangeIsListed) {
    ASSERT_TRUE(FetchGives(false));
    program->Select("IP Ranges");
    auto* view = program->Pane<CIPMasksView>();
    ASSERT_NE(view, nullptr);
    CIPRangeFields& fields = *view->Fields();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 3; }));

    // One address typed fills both fields; Enter adds it.
    TypeRange(fields, "198.51.100.7", "198.51.100.7");
    EXPECT_EQ(fields.UpperBox()->text(), "198.51.100.7");
    QTest::keyClick(fields.LowerBox(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 4; }));
    EXPECT_EQ(Lines(fields).back(), "198.51.100.7\t198.51.100.7");
    EXPECT_TRUE(fields.LowerBox()->text().isEmpty());
    EXPECT_TRUE(FetchGives(true));

    fields.List()->setCurrentRow(3);
    ASSERT_TRUE(fields.RemoveButton()->isEnabled());
    fields.RemoveButton()->click();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 3; }));
    EXPECT_TRUE(FetchGives(false));

    // Admitted by the engine's list again, the HTTP service's own ranges decide once they are on.
    TypeRange(fields, "198.51.100.0", "198.51.100.255");
    fields.AddButton()->click();
    ASSERT_TRUE(WaitFor([&] { return fields.LineCount() == 4; }));
    ASSERT_TRUE(FetchGives(true));

    CDVServers& servers = ServersOf(*program);
    auto www = [&] {
        return FindProxy<CWWWProxy>(servers, [](const CWWWProxy& p) { return p.m_port == ProxyPort(); });
    };
    ASSERT_NE(www(), nullptr);
    std::unique_ptr<CProxy> copy = CopyRecord<CProxy>(*www());
    ASSERT_TRUE(EditAndAccept(*copy, *program, [&](CProxySettingsDlg& dialog) {
        auto* page = ShowPageOf<CProxyIPRanges>(dialog);
        ASSERT_FALSE(page->Body().Fields()->AddButton()->isEnabled());
        page->Body().UseOwnBox()->click();
        TypeRange(*page->Body().Fields(), "10.0.0.1", "10.0.0.9");
        page->Body().Fields()->AddButton()->click();
        EXPECT_EQ(Lines(*page->Body().Fields()), std::vector<std::string>{"10.0.0.1\t10.0.0.9"});
        Save(dialog, "BFTrevallo-proxy-ip-ranges.png");
    }));
    ASSERT_TRUE(servers.SendProxy(*copy, CFG_MODIFY_WWW_PROXY));
    EXPECT_TRUE(FetchGives(false)) << engine->Log();

    // The range as the engine sends it back is removed on the page, and the client's put in.
    ASSERT_TRUE(WaitFor([&] { return www()->m_ownIpMasksOn == 1; }));
    copy = CopyRecord<CProxy>(*www());
    ASSERT_TRUE(EditAndAccept(*copy, *program, [&](CProxySettingsDlg& dialog) {
        CIPRangeFields& own = *ShowPageOf<CProxyIPRanges>(dialog)->Body().Fields();
        ASSERT_EQ(Lines(own), std::vector<std::string>{"10.0.0.1\t10.0.0.9"});
        own.List()->setCurrentRow(0);
        own.RemoveButton()->click();
        EXPECT_TRUE(Lines(own).empty());
        TypeRange(own, "198.51.100.7", "198.51.100.7");
        own.AddButton()->click();
    }));
    std::vector<std::string> sent;
    static_cast<CIPMaskList&>(*copy->m_ipMasks).SendAll([&](const CIPMask& mask) {
        sent.push_back(ip_ranges::Line(mask));
    });
    EXPECT_EQ(sent, std::vector<std::string>{"198.51.100.7\t198.51.100.7"});
    ASSERT_TRUE(servers.SendProxy(*copy, CFG_MODIFY_WWW_PROXY));
    EXPECT_TRUE(FetchGives(true)) << engine->Log();
}

}  // namespace
