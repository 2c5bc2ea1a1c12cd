// The program's views and dialogs shown one at a time on a real display while a screen reader
// (screen_reader_driver.py) reads each on the accessibility bus. Run by screen-reader.sh, which
// starts the display and the bus.
#include <gtest/gtest.h>

#include <QFormLayout>
#include <QProcess>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "admin/core/ClientRules.h"
#include "admin/core/ProxyListRules.h"
#include "admin/core/RequestRules.h"
#include "admin/core/SchedulerListRules.h"
#include "admin/core/ServersItem.h"
#include "admin/core/SiteListRules.h"
#include "admin/core/UserListRules.h"
#include "admin/widgets/AdSiteDlg.h"
#include "admin/widgets/AssumeUserDlg.h"
#include "admin/widgets/ExcludeSitesDlg.h"
#include "admin/widgets/FieldMappingDlg.h"
#include "admin/widgets/FilterSiteDlg.h"
#include "admin/widgets/FormView.h"
#include "admin/widgets/ImportUsersDlg.h"
#include "admin/widgets/NewAdDateDlg.h"
#include "admin/widgets/NewProxyDlg.h"
#include "admin/widgets/OptionsDlg.h"
#include "admin/widgets/ProxyFormPage.h"
#include "admin/widgets/ProxyServicePages.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "admin/widgets/SchedulerAdvancedDlg.h"
#include "admin/widgets/SchedulerItemDlg.h"
#include "admin/widgets/SelectGroupsDlg.h"
#include "admin/widgets/SelectUsersDlg.h"
#include "admin/widgets/SiteDlg.h"
#include "admin/widgets/UserAssumePage.h"
#include "admin/widgets/UserDlg.h"
#include "admin/widgets/UserInGroups.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "shared/records/AdSite.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/SchedulerItem.h"
#include "shared/records/Site.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/User.h"
#include "shared/records/UsersAndGroups.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "ui/ColorButton.h"
#include "ui/DateEdit.h"
#include "ui/TimeEdit.h"

namespace {

// Shows the program's panes, dialogs and property sheets one after another and has a separate
// reader process check what each exposes on the accessibility bus. Spoken and Headers turn label
// texts and list rules into the reader's arguments; ReadOnTheBus starts the reader on one shown
// window and hands back its verdict and output. The single test works through tables that pair a
// window or page with the names expected there. The panes come first, on the logged-in frame, and
// a missing bus skips the whole test at that stage. The windows after them reuse the frame's
// connection, so the login has to come before all of it.
QStringList Spoken(const std::vector<const char*>& labels) {
    QStringList spoken;
    // Only the mnemonic marks go, wherever they stand: "Disc&onnect after:" becomes "Disconnect
    // after:". The colon and any parentheses stay part of the expected name.
    for (const char* label : labels)
        spoken << QString(label).remove('&');
    return spoken;
}

// A list named by its rules, read by its column headers.
QStringList Headers(const CListRules& rules) {
    // One "--list" with the list's name, then a "--header" pair for each column, so a list of
    // three columns gives eight strings. The hand-written lists further down follow the same
    // pattern.
    QStringList headers{"--list", QString(rules.ListName())};
    for (const ListColumn& column : rules.Columns())
        headers << "--header" << QString(column.title);
    return headers;
}

// The reader's exit code on the shown window (0: read right, 77: no bus), with what it read.
int ReadOnTheBus(const QWidget& window, const QStringList& expected, std::string& said) {
    // Local to the call, so each window is read by a fresh process and no output carries over from
    // the window before.
    QProcess reader;
    // Errors the script prints land in the same text as its report, so a failed expectation shows
    // both.
    reader.setProcessChannelMode(QProcess::MergedChannels);
    // The script gets the application's name and the window's title ahead of the expected names,
    // so a window has to carry its title before it is read.
    reader.start("/usr/bin/python3", QStringList{QString(SCREEN_READER_DRIVER),
                                                 QCoreApplication::applicationName(), window.windowTitle()} +
                                         expected);
    // The bridge answers the reader from this thread's loop.
    widgettest::WaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000);
    // Read once the wait is over, so the text holds what the reader printed over its whole run.
    said = reader.readAll().toStdString();
    // A reader that crashed has no meaningful exit code. It counts as 1, which is neither a pass
    // nor the 77 that would skip the test.
    return reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : 1;
}

// The program logged in to an engine of the test's own.
using ScreenReaderViews = widgettest::LoggedInProgram;

// Everything runs in one test, so the engine login is paid for once. Wrong names are reported with
// EXPECT and the run goes on to the next window; a pane or page that can't be brought up ends it
// with ASSERT.
TEST_F(ScreenReaderViews, EachFieldIsReadUnderItsLabelAndEachListByItsHeaders) {
    // The frame has to be on the display before its panes can be read. It is not hidden again, so
    // it stays up behind the dialogs that follow.
    program.frame.show();

    // The expected headers of these lists are taken from the rules themselves, so a retitled
    // column needs no edit here. The labels of the form panes are spelled out in the table and do
    // need one.
    const CRequestRules requests;
    const CClientRules clients;
    const CUserListRules userRows;
    const CGroupListRules groupRows;
    const CProxyListRules proxyRows;
    const CSchedulerListRules taskRows;
    const CSiteListRules bannedRows(CDVSiteList::Kind::kBanned);
    const CNamedSiteListRules adSiteRows(CNamedSiteListRules::Records::kAdSites);
    // The node's name serves twice: Select() opens the pane by it, and the trace names it when a
    // check fails.
    struct Pane {
        const char* node;
        QStringList expected;  // labels, or the list's column headers
    } panes[] = {
        {"Prefetch", Spoken({"(New filter)", "&Begin Prefetch After:", "Max &Sockets per Thread:",
                             "Max Prefetch &Threads:", "Pre&fetch Depth:"})},
        {"Login", Spoken({"&Password:", "&User ID:"})},
        {"Users and Groups", Spoken({"&User is automatically logged off after"})},
        {"Storage", Spoken({"&Disk Cache:", "Disk Cache &Folder:", "days", "hours", "(New pattern)"})},
        {"Administration", Spoken({"Accept Connections on this &IP Address:"})},
        {"Dialer", Spoken({"&Phone Book Entry to Dial:", "&User Name:", "Pass&word:", "&Domain:",
                           "&Call Back Number:", "&Try to connect:", "Disc&onnect after:"})},
        {"Performance", Spoken({"Information read from cache:", "Cache Size:", "Free Disk Space:", "Ads:",
                                "Background Images:", "Background Sound:", "Pop-up Windows:", "Auto Refresh:",
                                "Java Applets:", "Java Script:", "VB Script:"})},
        {"Activity", Headers(requests)},
        {"Current Users", Headers(clients)},
        {"Users", Headers(userRows)},
        {"Groups", Headers(groupRows)},
        {"Servers", Headers(proxyRows)},
        {"IP Ranges", Spoken({"&Lower Address:", "&Upper Address:"})},
        {"WWW Site Reports", Spoken({"&Report:"}) + QStringList{"--list", "Report cells", "--header", "Site",
                                                                "--header", "Count"}},
        {"Scheduler", Headers(taskRows)},
        {"Banned Sites", Headers(bannedRows)},
        {"Ad Sites", Headers(adSiteRows)},
    };
    // Every pane is read through the same frame, so the title given to the reader is the frame's
    // each time and what changes is the pane inside it.
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.node);
        program.Select(pane.node);
        // Selecting a node doesn't mean its pane is filled yet. A list pane is ready as soon as it
        // exists, since just its name and headers are checked; a form pane is ready when it has no
        // form or its form is complete. Reading earlier could miss fields still to come. The wait
        // allows the default 20 seconds.
        ASSERT_TRUE(widgettest::WaitFor([&] {
            auto* form = program.Pane<CDVFormView>();
            return program.Pane<CItemListView>() || (form && (!form->Form() || form->Form()->Complete()));
        }));
        std::string said;
        // The verdict is kept in a variable because 77 has to be told apart from a wrong reading
        // before it is compared with 0.
        int verdict = ReadOnTheBus(program.frame, pane.expected, said);
        // GTEST_SKIP returns from the test function, so without a bus none of the dialogs below is
        // built or read.
        if (verdict == 77) GTEST_SKIP() << said;
        EXPECT_EQ(verdict, 0) << said;
    }

    // The dialogs and the fields a form builds of the helpers.
    QWidget helpers;
    // A plain QWidget has no title of its own, and the reader is given the title along with the
    // application's name.
    helpers.setWindowTitle("Helpers");
    // addRow() with a text makes a QLabel and sets the field as its buddy. That link is what lets
    // an accessibility client read the date field as "Start Date:". The fields are children of the
    // widget on the stack and are deleted with it.
    auto* layout = new QFormLayout(&helpers);
    layout->addRow("Start &Date:", new CDateEdit(&helpers));
    layout->addRow("Start &Time:", new CTimeEdit(&helpers));
    layout->addRow("&Color:", new CColorButton(&helpers));
    CVerifyPasswordDlg verify("a", "b");
    CNewAdDateDlg adDate(0);
    // Each record is declared ahead of the dialog built on it, here and below. Locals are
    // destroyed in reverse order, so a record outlives its dialog; keep that order when adding a
    // window.
    CUserAssume rule;
    CAssumeUserDlg assume(rule);
    // The selection's lists have no fields beside them: each is read by its name and headers.
    const CServerConnection& connection = *program.frame.Connections().Connections().front();
    CUsersAndGroups selection(0);
    CUsersAndGroupsDlg sheet(selection, connection, 5028, "Apply Filter To", "Filter");
    CSelectUsersDlg selectUsers(connection, {});
    CSelectGroupsDlg selectGroups(connection, {});
    CSite site;
    std::vector<std::string> excluded{"ads.example"};
    CExcludeSitesDlg exclude(excluded);
    CFilterSite filterSite;
    CFilterSiteDlg filter(*program.frame.Connections().Connections().front(), filterSite, true);
    CSiteDlg siteEntry(*program.frame.Connections().Connections().front(), site, true);
    CAdSite adSite;
    CAdSiteDlg adSiteEntry(*program.frame.Connections().Connections().front(), adSite, true);
    // Shared by the selection sheet and the user picker, which are both expected to show a list
    // named "Users" with these three columns.
    const QStringList users{"--list",   "Users", "--header", "User ID",
                            "--header", "Name",  "--header", "Description"};
    const QStringList groups{"--list", "Groups", "--header", "Name", "--header", "Description"};
    const std::string importFile = root.Path() + "/users.csv";
    // The stream is a temporary that closes at the end of this statement, so the heading line is
    // on disk before the import dialog is given the path.
    std::ofstream(importFile) << "User ID,Password\n";
    CImportUsersDlg importUsers(importFile, *program.frame.Connections().Connections()[0]);
    CFieldMappingDlg fieldMapping(0);
    // The dialog's choices are the entries that item 73 of the connection puts in its context
    // menu, so the vector has to be filled before the dialog is constructed.
    std::vector<CPopupMenuItem> proxyClasses;
    program.frame.Connections().Connections()[0]->FindItem(73)->FillContextMenu(proxyClasses);
    CNewProxyDlg newProxy(proxyClasses);
    CSchedulerItem task;
    // This task is used twice: by the advanced dialog here and by the task sheet at the end of the
    // test. A change to it affects both readings.
    task.m_name = "news";
    task.m_repeat = 1;
    CSchedulerAdvancedDlg advanced(task);
    // Plain pointers to the dialogs above, which stay owned by the test function. The labels may
    // also hold "--list" and "--header" arguments, as they go to the reader unchanged.
    struct Window {
        QWidget* widget;
        QStringList labels;
    } windows[] = {
        {&helpers, Spoken({"Start &Date:", "Start &Time:", "&Color:"})},
        {&verify, Spoken({"&Old Password:", "&Verify New Password:"})},
        {&adDate, Spoken({"&Date:", "&Date Value:"})},
        {&assume, Spoken({"I&P Address or Computer Name:", "Throu&gh:", "&Start time:", "&End time:"})},
        {&sheet, users},
        {&selectUsers, users},
        {&selectGroups, groups},
        {&importUsers, {"--list", "Field Mapping", "--header", "Column", "--header", "Map To"}},
        {&fieldMapping, Spoken({"&Map Selected Field To:"})},
        {&exclude, Spoken({"&Site:"})},
        {&filter, Spoken({"&Name:", "&Description:"})},
        {&siteEntry, Spoken({"&Name:", "&Description:", "&Address or ban URL containing:"})},
        {&newProxy, {"--list", "Types of proxy server"}},
        {&advanced, Spoken({"E&very:", "hour(s)", "minute(s)", "(End Date)", "(Time)", "(minutes)"})},
        {&adSiteEntry, Spoken({"Domain &Name or IP Address:", "&Description:",
                               "&URLs Containing these are Advertisements"})},
    };
    // Each dialog is shown, read and hidden before the next, so no two of them are up at once.
    for (const Window& window : windows) {
        SCOPED_TRACE(window.widget->windowTitle().toStdString());
        window.widget->show();
        std::string said;
        // The verdict is compared with 0 directly, so a 77 at this point is a failure and not a
        // skip: the panes have already been read over the bus.
        EXPECT_EQ(ReadOnTheBus(*window.widget, window.labels, said), 0) << said;
        window.widget->hide();
    }

    // The user sheet, page by page: the rates and charges are named by their row.
    CUser user;
    // The sheet is opened on a user that exists in memory alone, with just the name filled in; the
    // labels being checked don't depend on stored data.
    user.m_userId = "kay";
    CUserDlg userSheet(nullptr, user);
    // Each of the five rows gives three names: "Minutes on-line" is followed by "(Minutes on-line
    // rate)" and "(Minutes on-line subtotal)". With the total that makes 16 names for the
    // accounting page.
    QStringList accounting{"Total Charges"};
    for (const char* row : {"KB sent to client", "KB received from client", "KB sent for client",
                            "KB received for client", "Minutes on-line"})
        accounting << row << QString("(%1 rate)").arg(row) << QString("(%1 subtotal)").arg(row);
    // Entry n belongs to page n and the loop runs to GetPageCount(), so a page added to or moved
    // in the sheet needs the same change here. An empty entry still has its page shown and the
    // reader run, with no names expected.
    const QStringList pages[] = {
        Spoken({"&User ID:", "&Real Name:", "&Password:", "Con&firm Password:", "&Description:"}),
        {"--list", CUserAssumePage::kListName, "--header", "IP Address", "--header", "Time"},
        {"--list", CUserInGroups::kListName, "--header", "Name", "--header", "Description"},
        accounting,
        {},
    };
    userSheet.show();
    for (int page = 0; page < userSheet.GetPageCount(); ++page) {
        SCOPED_TRACE(page);
        // Asserted, because after a failed switch the reader would be checking the page still in
        // front against another page's labels.
        ASSERT_TRUE(userSheet.SetActivePage(page));
        std::string said;
        // The window passed is the whole sheet, not the page, so the title is the same for every
        // page and the page number in the trace tells them apart.
        EXPECT_EQ(ReadOnTheBus(userSheet, pages[page], said), 0) << said;
    }
    userSheet.hide();
    // The service pages of the proxy settings dialog, each on a service of its class, alone.
    struct ServicePageCase {
        // Held by pointer to the base class so that services of different classes fit in one
        // table. The table keeps them alive until the test ends, longer than the pages made on
        // them.
        std::unique_ptr<CProxy> proxy;
        // The index into what ServicePagesOf() plans for that service: the DHCP service appears
        // with pages 0 and 1, the WWW service with 0 and 2.
        size_t page;
        QStringList labels;
    } servicePages[] = {
        {std::make_unique<CSocksProxy>(), 0, Spoken({"&User ID:", "&Password:"})},
        {std::make_unique<CFTPProxy>(), 0,
         Spoken({"&Delimiter character:", "&User ID:", "&Password:", "&Server:", "P&ort:"})},
        {std::make_unique<CPOP3Proxy>(), 0, Spoken({"&Delimiter character:", "&Server:", "&Port:"})},
        {std::make_unique<CTelnetProxy>(), 0, Spoken({"&Prompt:"})},
        {std::make_unique<CTCPMapProxy>(), 0, Spoken({"&Server:", "&Port:"})},
        {std::make_unique<CDNSProxy>(), 0, Spoken({"&DNS Server:"})},
        {std::make_unique<CDHCPProxy>(), 0,
         QStringList{"--list", "DHCP Scope List", "--header", "Name", "--header", "IP Range"}},
        {std::make_unique<CDHCPProxy>(), 1,
         QStringList{"--list", "DHCP Options List", "--header", "Option", "--header", "Name"} +
             Spoken({"&32 Bit Signed Integer:"})},
        {std::make_unique<CWWWProxy>(), 0,
         Spoken({"&HTML Error message (usually administrator name, phone):"})},
        {std::make_unique<CWWWProxy>(), 2,
         Spoken({"&HTTP:", "HTTP port:", "&Secure:", "Secure port:", "&FTP:", "FTP port:"})},
    };
    for (ServicePageCase& c : servicePages) {
        // The chosen entry is copied into a local, so the caption and the page made from it don't
        // depend on the returned list, which is gone after this statement.
        proxy_pages::ServicePage planned = proxy_pages::ServicePagesOf(*c.proxy)[c.page];
        SCOPED_TRACE(planned.caption);
        std::unique_ptr<CProxyFormPage> page(MakeServicePage(planned, *c.proxy, connection));
        // The page stands here without its dialog, so the test itself has to create its contents
        // before showing it.
        page->Create();
        page->show();
        std::string said;
        EXPECT_EQ(ReadOnTheBus(*page, c.labels, said), 0) << said;
        page->hide();
    }

    // The proxy settings dialog's common pages (a range mapping shows every field of General).
    CTCPRangeMapProxy proxy;
    CProxySettingsDlg proxySettings(proxy, connection);
    // Keyed by page title instead of position, so the order of the dialog's pages doesn't matter.
    const std::map<QString, QStringList> proxyPages = {
        {"General", Spoken({"&Name:", "&Description:", "(Port)", "&through", "&seconds of inactivity"})},
        {"IP Ranges", Spoken({"&Lower Address:", "&Upper Address:"})},
    };
    proxySettings.show();
    for (int page = 0; page < proxySettings.PageCount(); ++page) {
        auto expected = proxyPages.find(proxySettings.Page(page)->windowTitle());
        // Pages whose title isn't in the map are passed over; the service pages were read on their
        // own above.
        if (expected == proxyPages.end()) continue;
        SCOPED_TRACE(expected->first.toStdString());
        ASSERT_TRUE(proxySettings.ShowPage(page));
        std::string said;
        EXPECT_EQ(ReadOnTheBus(proxySettings, expected->second, said), 0) << said;
    }
    proxySettings.hide();

    // The Options sheet, page by page: the colour buttons are read by their labels inside their group.
    COptionsDlg optionsSheet(program.frame.ToolBar(), program.document);
    // The same label is listed once for each button that carries it: "Line Color:" comes three
    // times on the last page, "Color:" and "Fill Color:" twice each. Entries match pages by
    // position, and the two empty ones stand for pages where no name is expected.
    const QStringList optionsPages[] = {
        Spoken({"&When Starting Brackenfold Trevallo:", "&Recent Brackenfold Engine List contains:"}),
        {},
        {},
        Spoken({"Color:", "Color:", "Fill Color:", "Line Color:", "Fill Color:", "Line Color:", "Line Color:",
                "Max Cells:"}),
    };
    optionsSheet.show();
    for (int page = 0; page < optionsSheet.GetPageCount(); ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(optionsSheet.SetActivePage(page));
        std::string said;
        EXPECT_EQ(ReadOnTheBus(optionsSheet, optionsPages[page], said), 0) << said;
    }
    optionsSheet.hide();

    // The task sheet of a web task, page by page.
    CSchedulerItemDlg taskSheet(task, nullptr);
    // Two entries for the sheet's two pages, matched by position as in the sheets above.
    const QStringList taskPages[] = {
        Spoken({"&Name:", "&Description:", "&Address:", "De&pth:", "Status:"}),
        Spoken({"&Schedule Task:", "Start D&ate:", "Start T&ime:"}),
    };
    taskSheet.show();
    for (int page = 0; page < taskSheet.GetPageCount(); ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(taskSheet.SetActivePage(page));
        std::string said;
        EXPECT_EQ(ReadOnTheBus(taskSheet, taskPages[page], said), 0) << said;
    }
    taskSheet.hide();
}

}  // namespace
