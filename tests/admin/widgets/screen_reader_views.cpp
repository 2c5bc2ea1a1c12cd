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
#include "admin/core/RequestRules.h"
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
#include "admin/widgets/SelectGroupsDlg.h"
#include "admin/widgets/SelectUsersDlg.h"
#include "admin/widgets/SiteDlg.h"
#include "admin/widgets/UserAssumePage.h"
#include "admin/widgets/UserDlg.h"
#include "admin/widgets/UserInGroups.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "shared/records/AdSite.h"
#include "shared/records/Site.h"
#include "shared/records/User.h"
#include "shared/records/UsersAndGroups.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "ui/ColorButton.h"
#include "ui/DateEdit.h"
#include "ui/TimeEdit.h"

namespace {

QStringList Spoken(const std::vector<const char*>& labels) {
    QStringList spoken;
    for (const char* label : labels)
        spoken << QString(label).remove('&');
    return spoken;
}

// A list named by its rules, read by its column headers.
QStringList Headers(const CListRules& rules) {
    QStringList headers{"--list", QString(rules.ListName())};
    for (const ListColumn& column : rules.Columns())
        headers << "--header" << QString(column.title);
    return headers;
}

// The reader's exit code on the shown window (0: read right, 77: no bus), with what it read.
int ReadOnTheBus(const QWidget& window, const QStringList& expected, std::string& said) {
    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start("/usr/bin/python3", QStringList{QString(SCREEN_READER_DRIVER),
                                                 QCoreApplication::applicationName(), window.windowTitle()} +
                                         expected);
    // The bridge answers the reader from this thread's loop.
    widgettest::WaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000);
    said = reader.readAll().toStdString();
    return reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : 1;
}

TEST(ScreenReaderViews, EachFieldIsReadUnderItsLabelAndEachListByItsHeaders) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    widgettest::Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.frame.show();

    const CRequestRules requests;
    const CClientRules clients;
    const CUserListRules userRows;
    const CGroupListRules groupRows;
    const CSiteListRules bannedRows(CDVSiteList::Kind::kBanned);
    const CNamedSiteListRules adSiteRows(CNamedSiteListRules::Records::kAdSites);
    struct Pane {
        const char* node;
        QStringList expected;  // labels, or the list's column headers
    } panes[] = {
        {"Prefetch", Spoken({"(New filter)", "&Begin Prefetch After:", "Max &Sockets per Thread:",
                             "Max Prefetch &Threads:", "Pre&fetch Depth:"})},
        {"Login", Spoken({"&Password:", "&User ID:"})},
        {"Users and Groups", Spoken({"&User is automatically logged off after"})},
        {"Performance", Spoken({"Information read from cache:", "Cache Size:", "Free Disk Space:", "Ads:",
                                "Background Images:", "Background Sound:", "Pop-up Windows:", "Auto Refresh:",
                                "Java Applets:", "Java Script:", "VB Script:"})},
        {"Activity", Headers(requests)},
        {"Current Users", Headers(clients)},
        {"Users", Headers(userRows)},
        {"Groups", Headers(groupRows)},
        {"Banned Sites", Headers(bannedRows)},
        {"Ad Sites", Headers(adSiteRows)},
    };
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.node);
        program.Select(pane.node);
        ASSERT_TRUE(widgettest::WaitFor([&] {
            auto* form = program.Pane<CDVFormView>();
            return program.Pane<CItemListView>() || (form && (!form->Form() || form->Form()->Complete()));
        }));
        std::string said;
        int verdict = ReadOnTheBus(program.frame, pane.expected, said);
        if (verdict == 77) GTEST_SKIP() << said;
        EXPECT_EQ(verdict, 0) << said;
    }

    // The dialogs and the fields a form builds of the helpers.
    QWidget helpers;
    helpers.setWindowTitle("Helpers");
    auto* layout = new QFormLayout(&helpers);
    layout->addRow("Start &Date:", new CDateEdit(&helpers));
    layout->addRow("Start &Time:", new CTimeEdit(&helpers));
    layout->addRow("&Color:", new CColorButton(&helpers));
    CVerifyPasswordDlg verify("a", "b");
    CNewAdDateDlg adDate(0);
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
    const QStringList users{"--list",   "Users", "--header", "User ID",
                            "--header", "Name",  "--header", "Description"};
    const QStringList groups{"--list", "Groups", "--header", "Name", "--header", "Description"};
    const std::string importFile = root.Path() + "/users.csv";
    std::ofstream(importFile) << "User ID,Password\n";
    CImportUsersDlg importUsers(importFile, *program.frame.Connections().Connections()[0]);
    CFieldMappingDlg fieldMapping(0);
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
        {&adSiteEntry, Spoken({"Domain &Name or IP Address:", "&Description:",
                               "&URLs Containing these are Advertisements"})},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.widget->windowTitle().toStdString());
        window.widget->show();
        std::string said;
        EXPECT_EQ(ReadOnTheBus(*window.widget, window.labels, said), 0) << said;
        window.widget->hide();
    }

    // The user sheet, page by page: the rates and charges are named by their row.
    CUser user;
    user.m_userId = "kay";
    CUserDlg userSheet(nullptr, user);
    QStringList accounting{"Total Charges"};
    for (const char* row : {"KB sent to client", "KB received from client", "KB sent for client",
                            "KB received for client", "Minutes on-line"})
        accounting << row << QString("(%1 rate)").arg(row) << QString("(%1 subtotal)").arg(row);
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
        ASSERT_TRUE(userSheet.SetActivePage(page));
        std::string said;
        EXPECT_EQ(ReadOnTheBus(userSheet, pages[page], said), 0) << said;
    }
    userSheet.hide();
}

}  // namespace
