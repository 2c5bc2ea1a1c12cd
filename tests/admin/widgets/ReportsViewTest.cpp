// The reports view against a real engine: a user the engine assumes for loopback and audits browses
// through the HTTP proxy to two python3 origins (one on 127.0.0.1, one on 127.0.0.2 and the other
// addresses up to 127.0.0.9); the per-site sessions report is built from the view and shows the
// engine's counts with a Total; a site filtered from the report is gone after the next build; a
// banned site answers 403 through the proxy. Pictures: BFTrevallo-reports-no-data.png,
// BFTrevallo-reports-one-cell.png and BFTrevallo-reports-other.png. A site row opens in the browser
// only when its name is a host name.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <thread>

#include "admin/core/MonitorItems.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/UserItems.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/ExcludeSitesDlg.h"
#include "admin/widgets/ParetoChart.h"
#include "admin/widgets/ReportsView.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/Site.h"
#include "shared/records/User.h"
#include "shared/records/UserAssume.h"
#include "shared/records/WWWReports.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"

namespace {

using namespace widgettest;

// python3's file server on one port of each of the given loopback addresses, serving files f1 ...
// f9 of 1,000 ... 9,000 bytes.
class SitesOrigin {
  public:
    explicit SitesOrigin(const std::string& folder, const QStringList& addresses) {
        std::filesystem::create_directories(folder);
        for (int i = 1; i <= 9; ++i)
            std::ofstream(folder + "/f" + std::to_string(i), std::ios::binary) << std::string(i * 1000, 'x');
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("python3",
                        QStringList{"-u", "-c",
                                    "import functools, http.server as h, sys, threading\n"
                                    "files = functools.partial(h.SimpleHTTPRequestHandler,"
                                    " directory=sys.argv[1])\n"
                                    "first = h.ThreadingHTTPServer((sys.argv[2], 0), files)\n"
                                    "port = first.server_address[1]\n"
                                    "for a in sys.argv[3:]:\n"
                                    "    s = h.ThreadingHTTPServer((a, port), files)\n"
                                    "    threading.Thread(target=s.serve_forever, daemon=True).start()\n"
                                    "print('port', port, 'up', flush=True)\n"
                                    "first.serve_forever()",
                                    QString::fromStdString(folder)} +
                            addresses);
        WaitFor([this] {
            m_output += m_process.readAll();
            int at = m_output.indexOf("port ");
            if (at < 0 || !m_output.contains(" up")) return false;
            m_port = m_output.mid(at + 5).split(' ').front().toInt();
            return m_port != 0;
        });
    }
    ~SitesOrigin() {
        m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_port; }

  private:
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

// curl through the engine's HTTP proxy: the status code, 0 when there was no answer.
int Fetch(const QString& url) {
    QProcess curl;
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20", "-x",
                        QString("http://127.0.0.1:%1").arg(ProxyPort()), url});
    WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 30000);
    return curl.readAllStandardOutput().toInt();
}

// Each address asked for once, so that the engine's cache answers none of them and every request
// goes to its origin.
QString Url(const char* host, int port, int file) {
    static int asked = 0;
    return QString("http://%1:%2/f%3?%4").arg(host).arg(port).arg(file).arg(++asked);
}

// The user "pat", audited with every switch, whom the engine assumes for 127.0.0.1.
void AddAuditedUser(CServerConnection& connection) {
    CUser user;
    user.m_userId = "pat";
    user.m_audit = 1;
    for (int32_t& on : user.m_auditSwitches)
        on = 1;
    auto assume = std::make_unique<CUserAssume>();
    assume->m_machine = "127.0.0.1";
    user.m_assumes.push_back(std::move(assume));
    connection.SendObject(user, CFG_ADD_USER);
}

void Choose(CReportsView& view, const char* name) {
    int index = view.Reports()->findText(name);
    ASSERT_GE(index, 0) << name;
    view.Reports()->setCurrentIndex(index);
}

// Presses Build and waits for the result: the button read "&Stop" meanwhile, and the report is
// built when it reads "&Build Report" again with rows or after the engine said the build ended.
void BuildAndWait(CReportsView& view) {
    std::vector<QString> texts;
    QObject::connect(&view, &CDVTrevalloView::commandsChanged, &view,
                     [&] { texts.push_back(view.BuildButton()->text()); });
    view.BuildButton()->click();
    ASSERT_TRUE(WaitFor([&] {
        return !view.Selected()->m_building && !texts.empty() && texts.back() == "&Build Report" &&
               std::count(texts.begin(), texts.end(), "&Stop") > 0;
    }));
    QObject::disconnect(&view, &CDVTrevalloView::commandsChanged, &view, nullptr);
}

std::vector<std::string> Names(const CReportsView& view) {
    std::vector<std::string> names;
    for (const ReportRow& row : view.Rows())
        names.push_back(row.name);
    return names;
}

void SelectRows(CReportsView& view, const std::vector<std::string>& names) {
    view.List()->clearSelection();
    for (int i = 0; i < view.List()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view.List()->topLevelItem(i);
        if (std::find(names.begin(), names.end(), item->text(0).toStdString()) != names.end()) {
            item->setSelected(true);
            view.List()->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
}

// Stands in for the desktop's browser: keeps the addresses it is asked to open.
class Browser : public QObject {
    Q_OBJECT
  public:
    Browser() { QDesktopServices::setUrlHandler("http", this, "Open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler("http"); }
    std::vector<std::string> opened;

  public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

}  // namespace

TEST(ReportsViewTest, BuildFilterAndBanAgainstTheEngine) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    SitesOrigin first(std::string(getenv("QUOBREL_ROOT")) + "/first", {"127.0.0.1"});
    SitesOrigin second(std::string(getenv("QUOBREL_ROOT")) + "/second",
                       {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7",
                        "127.0.0.8", "127.0.0.9"});
    ASSERT_NE(first.Port(), 0);
    ASSERT_NE(second.Port(), 0);
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    CServerConnection& connection = *program.frame.Connections().Connections()[0];
    program.frame.show();

    program.Select("WWW Site Reports");
    auto* view = program.Pane<CReportsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Reports()->findText("Number of Sessions") >= 0; }));
    Choose(*view, "Number of Sessions");
    EXPECT_TRUE(view->Rows().empty());
    EXPECT_EQ(view->List()->headerItem()->text(0), "Site");
    EXPECT_TRUE(view->Chart()->Cells().empty());
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-reports-no-data.png"));

    // The banned list, asked for now, hears of the ban below as a change to it.
    CDVMachineItem* banned = program.frame.Tree()->Model().ItemAt(program.Node("Banned Sites"));
    ASSERT_NE(banned, nullptr);
    banned->Refresh();

    AddAuditedUser(connection);
    auto* users = connection.UsersAndGroups()->Users();
    ASSERT_TRUE(WaitFor([&] { return !users->Records().empty(); }));
    // The audit history's first record starts it and is not counted.
    EXPECT_EQ(Fetch(Url("127.0.0.1", first.Port(), 1)), 200);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Fetch(Url("127.0.0.1", first.Port(), i)), 200);
    EXPECT_EQ(Fetch(Url("127.0.0.2", second.Port(), 2)), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the connections' last events

    BuildAndWait(*view);
    ASSERT_EQ(Names(*view), (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "Total"}));
    // The engine's counts, as its item holds the report.
    auto* item = dynamic_cast<CDVReports*>(view->Item());
    ASSERT_NE(item, nullptr);
    const auto* kept = static_cast<const CReport*>(item->FindRecord(view->Selected()->GetId()));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->m_rows.size(), 2u);
    uint64_t total = 0;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(view->Rows()[i].value, kept->GetSortValue(*kept->m_rows[i])) << i;
        EXPECT_EQ(view->List()->topLevelItem(static_cast<int>(i))->text(1).toULongLong(),
                  view->Rows()[i].value);
        total += view->Rows()[i].value;
    }
    EXPECT_GT(total, 0u);
    EXPECT_EQ(view->Rows()[2].value, total);
    EXPECT_EQ(view->Chart()->Cells().size(), 2u);
    EXPECT_FALSE(view->Period()->text().isEmpty());
    // Sorted by name the other way round, Total is still last.
    emit view->List()->header()->sectionClicked(0);
    emit view->List()->header()->sectionClicked(0);
    EXPECT_EQ(Names(*view), (std::vector<std::string>{"127.0.0.2", "127.0.0.1", "Total"}));

    // Filtered out (Total selected too, and skipped), and gone from the next build.
    SelectRows(*view, {"127.0.0.2", "Total"});
    EXPECT_EQ(view->MenuCommands(),
              (std::vector<int32_t>{CReportsView::kFilterSite, CReportsView::kBanSite}));
    view->OnCommand(CReportsView::kFilterSite);
    ASSERT_TRUE(WaitFor([&] { return view->Selected()->m_ignoredSites.size() == 1; }));
    EXPECT_EQ(view->Selected()->m_ignoredSites, std::vector<std::string>{"127.0.0.2"});
    BuildAndWait(*view);
    EXPECT_EQ(Names(*view), (std::vector<std::string>{"127.0.0.1", "Total"}));
    EXPECT_EQ(view->Chart()->Cells().size(), 1u);
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-reports-one-cell.png"));

    // Eight sites by their bytes, with room for eight bars: seven and "Other".
    for (int i = 3; i <= 9; ++i)
        EXPECT_EQ(Fetch(Url(("127.0.0." + std::to_string(i)).c_str(), second.Port(), i)), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Choose(*view, "Total Bytes Transferred");
    EXPECT_EQ(view->List()->headerItem()->text(1), "Amount");
    BuildAndWait(*view);
    EXPECT_EQ(view->Rows().size(), 10u);  // nine sites and Total
    ASSERT_EQ(view->Chart()->Cells().size(), 8u);
    EXPECT_EQ(view->Chart()->Cells().back().label, "Other");
    ASSERT_TRUE(program.frame.grab().save("BFTrevallo-reports-other.png"));
    // Tooltips number the bars and the points of the line, in the report's own amounts.
    const std::string largest = view->List()->topLevelItem(0)->text(1).toStdString();
    const ParetoLayout layout = view->Chart()->Layout();
    ASSERT_GE(layout.tools.size(), 2u);
    EXPECT_EQ(layout.tools[0].text, "1) 127.0.0.9 - " + largest);
    EXPECT_EQ(layout.tools[1].text, "1) " + largest);
    const QPoint point(layout.markers.front().x, layout.markers.front().y);
    QHelpEvent help(QEvent::ToolTip, point, view->Chart()->mapToGlobal(point));
    QCoreApplication::sendEvent(view->Chart(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), layout.tools[1].text);

    // Banned with Total selected: only the site is banned, and the proxy refuses it.
    SelectRows(*view, {"127.0.0.1", "Total"});
    view->OnCommand(CReportsView::kBanSite);
    ASSERT_TRUE(WaitFor([&] { return Fetch(Url("127.0.0.1", first.Port(), 1)) == 403; }));
    EXPECT_EQ(Fetch(Url("127.0.0.2", second.Port(), 1)), 200);
    // The engine's banned list holds the site alone.
    ASSERT_TRUE(WaitFor([&] { return !banned->Records().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    std::vector<std::string> names;
    for (const auto& record : banned->Records())
        names.push_back(static_cast<const CSite&>(*record).m_address);
    EXPECT_EQ(names, std::vector<std::string>{"127.0.0.1"});
}

// The program logged in to an engine of the test's own.
using ReportsViewOnEngine = widgettest::LoggedInProgram;

TEST_F(ReportsViewOnEngine, UserReportsHaveNoSiteMenu) {
    program.Select("WWW User Reports");
    auto* view = program.Pane<CReportsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Reports()->count() == 11; }));
    EXPECT_EQ(view->List()->headerItem()->text(0), "User");
    EXPECT_TRUE(view->MenuCommands().empty());
    // Users and Exclude Sites carry pictures of their own.
    const QImage box = artwork::TreeIcon(-1).pixmap(16).toImage();
    const QImage users = view->UsersButton()->icon().pixmap(16).toImage();
    const QImage exclude = view->ExcludeButton()->icon().pixmap(16).toImage();
    EXPECT_FALSE(users.isNull());
    EXPECT_NE(users, box);
    EXPECT_NE(exclude, box);
    EXPECT_NE(users, exclude);
    EXPECT_FALSE(view->TakesCommand(CReportsView::kBanSite));
    // New chart colours reach the chart with hint 10; the window colour is the palette's base.
    EXPECT_EQ(view->Chart()->Colours().cellLine, 0x008000u);
    trevallo::SetChartColour(trevallo::ChartColour::kCellLine, 0x0000FF);
    trevallo::SetChartColour(trevallo::ChartColour::kCellFill, 0x80000005u);
    program.document.UpdateAllViews(HINT_CHART_SETTINGS);
    EXPECT_EQ(view->Chart()->Colours().cellLine, 0xFF0000u);
    EXPECT_EQ(view->Chart()->Colours().cellFill,
              view->Chart()->palette().color(QPalette::Base).rgb() & 0xFFFFFFu);
    // Sites excluded in the dialog reach the engine, which tells the view.
    ModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* dialog = dynamic_cast<CExcludeSitesDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->SiteBox()->setText("Ads.Example");
        dialog->AddButton()->click();
        dialog->accept();
    });
    const uint32_t excluding = view->Selected()->GetId();
    view->ExcludeButton()->click();
    EXPECT_TRUE(driver.Done());
    ASSERT_TRUE(WaitFor([&] { return !view->Selected()->m_ignoredSites.empty(); }));
    EXPECT_EQ(view->Selected()->GetId(), excluding);
    EXPECT_EQ(view->Selected()->m_ignoredSites, std::vector<std::string>{"ads.example"});
    view->List()->setColumnWidth(0, 123);
    // Leaving the node lets go of the item's callback: later reports reach no view.
    program.Select("WWW Site Reports");
    auto* sites = program.Pane<CReportsView>();
    ASSERT_NE(sites, nullptr);
    ASSERT_TRUE(WaitFor([&] { return sites->Reports()->count() == 11; }));
    EXPECT_EQ(sites->List()->columnWidth(0), 123);  // one list of cells, its widths kept
    program.Select("WWW User Reports");
    view = program.Pane<CReportsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Reports()->count() == 11; }));
}

TEST(ReportsViewTest, OpenSiteTakesHostNamesOnly) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    SitesOrigin origin(std::string(getenv("QUOBREL_ROOT")) + "/origin", {"127.0.0.1"});
    ASSERT_NE(origin.Port(), 0);
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();
    program.Select("WWW Site Reports");
    auto* view = program.Pane<CReportsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Reports()->findText("Number of Sessions") >= 0; }));
    Choose(*view, "Number of Sessions");
    CServerConnection& connection = *program.frame.Connections().Connections()[0];
    AddAuditedUser(connection);
    ASSERT_TRUE(WaitFor([&] { return !connection.UsersAndGroups()->Users()->Records().empty(); }));
    EXPECT_EQ(Fetch(Url("127.0.0.1", origin.Port(), 1)), 200);
    EXPECT_EQ(Fetch(Url("127.0.0.1", origin.Port(), 2)), 200);
    // A name a client made up, which no host has: the report names it all the same.
    Fetch("http://bad_host.example/page");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    BuildAndWait(*view);
    std::vector<std::string> names = Names(*view);
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    std::string made = names[0] == "127.0.0.1" ? names[1] : names[0];
    EXPECT_NE(made.find("bad_host"), std::string::npos) << made;

    Browser browser;
    SelectRows(*view, {"127.0.0.1"});
    EXPECT_EQ(view->MenuCommands().back(), CReportsView::kOpenSite);
    view->OnCommand(CReportsView::kOpenSite);
    EXPECT_EQ(browser.opened, std::vector<std::string>{"http://127.0.0.1/"});

    // Refused with a message; nothing opens.
    ModalDriver driver;
    driver.Then([](QWidget* modal) { ModalDriver::CloseBox(modal); });
    SelectRows(*view, {made});
    view->OnCommand(CReportsView::kOpenSite);
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(driver.BoxTexts().size(), 1u);
    EXPECT_NE(driver.BoxTexts()[0].find("is not a host name"), std::string::npos);
    EXPECT_EQ(browser.opened.size(), 1u);

    // Total is no site, and two rows are not one.
    SelectRows(*view, {"Total"});
    EXPECT_EQ(view->MenuCommands(),
              (std::vector<int32_t>{CReportsView::kFilterSite, CReportsView::kBanSite}));
    SelectRows(*view, {"127.0.0.1", made});
    EXPECT_FALSE(view->TakesCommand(CReportsView::kOpenSite));
    view->OnCommand(CReportsView::kOpenSite);
    EXPECT_EQ(browser.opened.size(), 1u);
}

// Build pressed again while the report builds stops it: the program sends 141, and the button keeps
// "&Stop" until the engine says the build ended. The program talks through a relay that keeps what
// it sends.
TEST(ReportsViewTest, BuildWhileBuildingStops) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Relay relay(engine.Port());
    Program program(relay.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("WWW Site Reports");
    auto* view = program.Pane<CReportsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Reports()->findText("Number of Sessions") >= 0; }));
    Choose(*view, "Number of Sessions");

    // Pressed again the moment the engine says it builds, while it still does.
    std::vector<std::string> afterStop;
    bool stopped = false;
    QObject::connect(view, &CDVTrevalloView::commandsChanged, view, [&] {
        if (stopped || !view->Selected() || !view->Selected()->m_building) return;
        stopped = true;
        EXPECT_TRUE(view->Rows().empty());
        EXPECT_FALSE(view->UsersButton()->isEnabled());
        EXPECT_FALSE(view->ExcludeButton()->isEnabled());
        view->BuildButton()->click();
        afterStop.push_back(view->BuildButton()->text().toStdString());
    });
    view->BuildButton()->click();
    ASSERT_TRUE(WaitFor([&] { return stopped && !view->Selected()->m_building; }));
    EXPECT_EQ(afterStop, std::vector<std::string>{"&Stop"});
    EXPECT_EQ(view->BuildButton()->text(), "&Build Report");
    EXPECT_TRUE(view->UsersButton()->isEnabled());
    auto sent = [&](const char* code) {
        return std::count_if(relay.Texts().begin(), relay.Texts().end(),
                             [&](const std::string& text) { return text.rfind(code, 0) == 0; });
    };
    EXPECT_EQ(sent("140 "), 1);
    EXPECT_EQ(sent("141 "), 1);
}

#include "ReportsViewTest.moc"
