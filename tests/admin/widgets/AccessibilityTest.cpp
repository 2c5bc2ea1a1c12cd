// What a screen reader reads: each field of the program's dialogs and forms is named by the label
// above or beside it and related to it, as the accessibility bridge hands them to AT-SPI.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloApp.h"
#include "admin/widgets/AssumeUserDlg.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "admin/widgets/ExcludeSitesDlg.h"
#include "admin/widgets/FieldMappingDlg.h"
#include "admin/widgets/FilterSiteDlg.h"
#include "admin/widgets/FormView.h"
#include "admin/widgets/IPRangesView.h"
#include "admin/widgets/ImportUsersDlg.h"
#include "admin/widgets/NewAdDateDlg.h"
#include "admin/widgets/NewProxyDlg.h"
#include "admin/widgets/OptionsDlg.h"
#include "admin/widgets/ProxiesListView.h"
#include "admin/widgets/ProxyFormPage.h"
#include "admin/widgets/ProxyServicePages.h"
#include "admin/widgets/ProxySettingsDlg.h"
#include "admin/widgets/SelectGroupsDlg.h"
#include "admin/widgets/SelectUsersDlg.h"
#include "admin/widgets/SelectionPage.h"
#include "admin/widgets/SiteDlg.h"
#include "admin/widgets/UserDlg.h"
#include "admin/widgets/UserGroupDlg.h"
#include "admin/widgets/UsersAndGroupsDlg.h"
#include "admin/widgets/VerifyPasswordDlg.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/Site.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/User.h"
#include "shared/records/UserAssume.h"
#include "shared/records/UserGroup.h"
#include "shared/records/UsersAndGroups.h"
#include "shared/records/WWWProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/LoggedInProgram.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "ui/DialogList.h"

namespace {

// The fields a person types into or picks from; the parts of a field are not fields of their own.
std::vector<QWidget*> Fields(QWidget& window) {
    // findChildren goes down the whole widget tree and takes no account of visibility, so a hidden
    // field counts as well. Callers that want one page must therefore pass that page and not the
    // dialog round it.
    std::vector<QWidget*> fields;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // QAbstractSpinBox also covers the date and time editors, so these three casts take in
        // number, date and time fields along with plain edits and combo boxes. Lists, check boxes
        // and buttons are left out.
        bool field =
            qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        QWidget* parent = w->parentWidget();
        // An editable combo box or a spin box has a QLineEdit as its own child. Without this check
        // a spin box would be returned twice, once as itself and once as its inner edit, and the
        // inner edit would turn up as an extra entry.
        bool part = qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent);
        if (field && !part) fields.push_back(w);
    }
    return fields;
}

// Taken by value because remove() edits the string in place. Only the ampersands go, and the colon
// stays: "I&P Address or Computer Name:" becomes "IP Address or Computer Name:". Each ampersand is
// dropped, so a doubled one would leave nothing behind.
QString Spoken(QString label) {
    return label.remove('&');
}

// What a reader says of each field: its label's text, or its own name where it has no label.
std::vector<QString> ReadFields(QWidget& window) {
    // The checks in here are EXPECTs followed by a continue, since a function that returns a value
    // cannot use ASSERT. A field that fails one is reported and left out, so the caller's
    // comparison comes up short as well.
    std::vector<QString> read;
    for (QWidget* field : Fields(window)) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(field);
        EXPECT_NE(reader, nullptr);
        if (!reader) continue;
        // relations() returns pairs of an interface and a relation kind, and the argument keeps
        // only the label kind. The first half of a pair is the label's interface, from which the
        // QLabel itself is fetched below.
        auto related = reader->relations(QAccessible::Label);
        if (related.empty()) {
            // The brackets keep the two sources apart in the expected lists. "(Port)" means a
            // field with no related label whose accessible name is "Port", while "&Port:" is the
            // raw text of a label. A field with neither reads as "()" and matches no list.
            read.push_back("(" + reader->text(QAccessible::Name) + ")");
            continue;
        }
        // Two labels pointing at one field would leave it open which one is read, so exactly one
        // is expected. The class name is printed because the field has no other identification at
        // this point.
        EXPECT_EQ(related.size(), 1) << field->metaObject()->className();
        auto* label = qobject_cast<QLabel*>(related.front().first->object());
        EXPECT_NE(label, nullptr);
        if (!label) continue;
        // A box's name is its text on this system: readers take its label from the relation.
        if (!qobject_cast<QComboBox*>(field)) {
            // The accessible name carries no shortcut mark, so a label "&Password:" must give the
            // name "Password:", colon included.
            EXPECT_EQ(reader->text(QAccessible::Name), Spoken(label->text()));
        }
        read.push_back(label->text());
    }
    // Fields come in the order of the object tree, which follows how a form was built and not how
    // it looks. Callers sort their expected labels the same way, with the ampersands still in the
    // text. Duplicates are kept, so a missing, doubled or unexpected field changes the result.
    std::sort(read.begin(), read.end());
    return read;
}

TEST(AccessibilityTest, EachFieldIsReadUnderItsLabel) {
    TempRoot root;
    CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
    // The import dialog's fields are a switch and a list: nothing typed or picked.
    const std::string importFile = root.Path() + "/users.csv";
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before the import dialog is given its path.
    std::ofstream(importFile) << "User ID,Password\n";
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", 1, "", ""}, "", "");
    struct Case {
        const char* window;
        std::unique_ptr<QWidget> widget;
        std::vector<QString> labels;  // in the order of the fields
    };
    // These records are declared ahead of the cases because locals are destroyed in reverse order.
    // Each dialog built from one of them is then gone before its record is.
    CUserAssume rule;
    CSite site;
    std::vector<std::string> excluded{"ads.example"};
    CFilterSite filterSite;
    // The size is written out and the elements are assigned by index, so another case needs both a
    // larger size and its own index. Every element must be filled, because the loop below shows
    // each widget without a null check.
    Case cases[9];
    cases[0] = {"login",
                std::make_unique<CEngineLoginDlg>(app),
                {"&Server name or IP address (\"localhost\" or \"127.0.0.1\" for this computer):",
                 "&Configuration Port (913 default):", "&User ID:", "&Password:"}};
    cases[1] = {"password verification",
                std::make_unique<CVerifyPasswordDlg>("a", "b"),
                {"&Old Password:", "&Verify New Password:"}};
    cases[2] = {"new ad database date", std::make_unique<CNewAdDateDlg>(0), {"&Date:", "&Date Value:"}};
    cases[3] = {"assume user",
                std::make_unique<CAssumeUserDlg>(rule),
                {"I&P Address or Computer Name:", "Throu&gh:", "&Start time:", "&End time:"}};
    cases[4] = {"import users", std::make_unique<CImportUsersDlg>(importFile, connection), {}};
    cases[5] = {"field mapping", std::make_unique<CFieldMappingDlg>(0), {"&Map Selected Field To:"}};
    cases[6] = {"site entry",
                std::make_unique<CSiteDlg>(connection, site, true),
                {"&Name:", "&Description:", "&Address or ban URL containing:"}};
    cases[7] = {"exclude sites", std::make_unique<CExcludeSitesDlg>(excluded), {"&Site:"}};
    cases[8] = {"filter site",
                std::make_unique<CFilterSiteDlg>(connection, filterSite, true),
                {"&Name:", "&Description:"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.widget->show();
        // Case holds a unique_ptr and cannot be copied, so the loop works by reference and sorts
        // the case's own labels in place.
        std::sort(c.labels.begin(), c.labels.end());
        EXPECT_EQ(ReadFields(*c.widget), c.labels);
    }
}

// The user sheet, page by page; the rates and charges are named by their row.
TEST(AccessibilityTest, UserSheetFieldsAreReadUnderTheirLabels) {
    TempRoot root;
    CUser user;
    user.m_userId = "kay";
    CUserDlg sheet(nullptr, user);
    sheet.show();
    // One total and three entries for each of the five rows make 16 fields. "KB &sent to client"
    // gives the label itself, then "(KB sent to client rate)" and "(KB sent to client subtotal)",
    // which are bracketed because those two fields have a name but no related label.
    std::vector<QString> accounting{"&Total Charges"};
    for (const char* row : {"KB &sent to client", "KB &received from client", "KB se&nt for client",
                            "KB recei&ved for client", "Min&utes on-line"}) {
        accounting.push_back(row);
        accounting.push_back("(" + Spoken(row) + " rate)");
        accounting.push_back("(" + Spoken(row) + " subtotal)");
    }
    // Indexed by page number, while the loop below is bounded by the sheet's own page count. The
    // array therefore needs an entry for every page of the sheet, in the sheet's order. An empty
    // list states that the page has no field at all.
    const std::vector<QString> pages[] = {
        {"&User ID:", "&Real Name:", "&Password:", "Con&firm Password:"}, {}, {}, accounting, {}};
    for (int page = 0; page < sheet.GetPageCount(); ++page) {
        SCOPED_TRACE(page);
        // A page that cannot be made active ends the test here, as reading it would only add
        // misleading failures. The page number from the trace above says which one it was.
        ASSERT_TRUE(sheet.SetActivePage(page));
        std::vector<QString> labels = pages[page];
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(ReadFields(*sheet.GetPage(page)), labels);
    }
}

// The Options sheet, page by page.
TEST(AccessibilityTest, OptionsSheetFieldsAreReadUnderTheirLabels) {
    TempRoot root;
    CTrevalloDoc document;
    COptionsDlg sheet(nullptr, document);
    sheet.show();
    // As with the user sheet, the position in this array is the page number, and the two empty
    // lists hold the places of pages without fields. Leaving them out would compare "Max Cells:"
    // with the wrong page.
    const std::vector<QString> pages[] = {
        {"&When Starting Brackenfold Trevallo:", "&Recent Brackenfold Engine List contains:"},
        {},
        {},
        {"Max Cells:"}};
    for (int page = 0; page < sheet.GetPageCount(); ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(sheet.SetActivePage(page));
        std::vector<QString> labels = pages[page];
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(ReadFields(*sheet.GetPage(page)), labels);
    }
}

// The program logged in to an engine of the test's own.
using AccessibilityOnEngine = widgettest::LoggedInProgram;

// The settings forms in the pane, filled by a real engine.
TEST_F(AccessibilityOnEngine, FormFieldsAreReadUnderTheirLabels) {
    program.frame.show();
    // Each entry pairs the text of a tree node with the fields of the form it opens. "days" and
    // "hours" are real labels that merely have no shortcut letter, while "(New filter)" and "(New
    // pattern)" are names of fields without a label.
    const std::pair<const char*, std::vector<QString>> views[] = {
        {"Prefetch",
         {"(New filter)", "&Begin Prefetch After:", "Max &Sockets per Thread:", "Max Prefetch &Threads:",
          "Pre&fetch Depth:"}},
        {"Login", {"&Password:", "&User ID:"}},
        {"Users and Groups", {"&User is automatically logged off after"}},
        {"WWW Site Reports", {"&Report:"}},
        {"Storage", {"&Disk Cache:", "Disk Cache &Folder:", "days", "hours", "(New pattern)"}},
        {"Administration", {"Accept Connections on this &IP Address:"}},
        {"Dialer",
         {"&Phone Book Entry to Dial:", "&User Name:", "Pass&word:", "&Domain:", "&Call Back Number:",
          "&Try to connect:", "Disc&onnect after:"}},
    };
    for (const auto& [node, labels] : views) {
        SCOPED_TRACE(node);
        program.Select(node);
        auto* form = program.Pane<CDVFormView>();
        ASSERT_NE(form, nullptr);
        // The form's content comes from the engine and may arrive after the node is selected, so
        // reading at once could miss fields. The condition asks for Form() anew on each try. A
        // view that has no form passes straight away, and a form that never completes ends the
        // test.
        ASSERT_TRUE(widgettest::WaitFor([&] { return !form->Form() || form->Form()->Complete(); }));
        std::vector<QString> sorted = labels;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(ReadFields(*form), sorted);
    }
}

// The common pages of the proxy settings dialog (a range mapping shows every field of General; the
// service's own pages have rows of their own), and the IP Ranges view that shares the range fields.
TEST(AccessibilityTest, ProxySettingsFieldsAreReadUnderTheirLabels) {
    TempRoot root;
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", 1, "", ""}, "", "");
    CTCPRangeMapProxy proxy;
    CProxySettingsDlg dialog(proxy, connection);
    dialog.show();
    // Keyed by caption and not by number, because the service's own pages stand in the same dialog
    // and shift the positions. A caption has to match the page's window title exactly for its
    // fields to be compared.
    const std::map<QString, std::vector<QString>> pages = {
        {"General", {"&Name:", "&Description:", "(Port)", "&through", "&seconds of inactivity"}},
        {"Binding", {"(IP address (interface))"}},
        {"Users", {}},
        {"Groups", {}},
        {"IP Ranges", {"&Lower Address:", "&Upper Address:"}},
        {"Logging", {}},
    };
    for (int page = 0; page < dialog.PageCount(); ++page) {
        QString caption = dialog.Page(page)->windowTitle();
        SCOPED_TRACE(caption.toStdString());
        // Pages not in the map are passed over before they are shown. This is where the service's
        // own pages drop out.
        if (!pages.count(caption)) continue;
        ASSERT_TRUE(dialog.ShowPage(page));
        std::vector<QString> labels = pages.at(caption);
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(ReadFields(*dialog.Page(page)), labels);
    }
    CIPMasksView view(ViewContext{});
    view.show();
    // ReadFields returns sorted text, so this literal must be written in sorted order too: "&L"
    // comes before "&U".
    EXPECT_EQ(ReadFields(view), (std::vector<QString>{"&Lower Address:", "&Upper Address:"}));
}

// The lists of the selection sheet and the pick dialogs: each is named, read with its column titles,
// and a page's list is named as its label says.
TEST_F(AccessibilityOnEngine, SelectionListsAreNamedAndLabelled) {
    const CServerConnection& connection = *program.frame.Connections().Connections().front();
    CUsersAndGroups selection(0);
    CUsersAndGroupsDlg sheet(selection, connection, 5028, "Apply Filter To", "Filter");
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(1));
    CSelectUsersDlg users(connection, {});
    CSelectGroupsDlg groups(connection, {});
    CUserGroup group;
    CUserGroupDlg groupDialog(*program.frame.Connections().Connections().front(), group, true);
    struct Case {
        const char* window;
        // The pointer is borrowed from the sheet or dialog declared above, which lives until the
        // end of the test.
        CDialogList* list;
        const char* label;  // null: the dialog is the list's only field
        QString name;
        QStringList headers;
    } cases[] = {
        {"users page",
         sheet.UsersTab()->Body().List(),
         "&Users:",
         "Users",
         {"User ID", "Name", "Description"}},
        {"groups page", sheet.GroupsTab()->Body().List(), "&Groups:", "Groups", {"Name", "Description"}},
        {"select users", users.List(), nullptr, "Users", {"User ID", "Name", "Description"}},
        {"select groups", groups.List(), nullptr, "Groups", {"Name", "Description"}},
        {"user group", groupDialog.Members(), "&Members:", "Members", {"User ID", "Name", "Description"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // window() gives the top-level dialog that holds the list. The first two cases share the
        // sheet, and showing it a second time changes nothing.
        c.list->window()->show();
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(c.list);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name), c.name);
        QAccessibleTableInterface* table = reader->tableInterface();
        ASSERT_NE(table, nullptr);
        // The titles are compared in column order, unsorted, so a swapped, missing or extra column
        // fails.
        QStringList headers;
        for (int column = 0; column < table->columnCount(); ++column)
            headers << table->columnDescription(column);
        EXPECT_EQ(headers, c.headers);
        // Qt relates no label to a list: its name says what the label says, and the label's letter
        // reaches it.
        std::vector<QString> labels;
        // The search covers the whole window, where labels of other fields may be found too. Only
        // the buddy link tells which label belongs to this list.
        for (QLabel* label : c.list->window()->findChildren<QLabel*>())
            if (label->buddy() == c.list) labels.push_back(label->text());
        EXPECT_EQ(labels, c.label ? std::vector<QString>{c.label} : std::vector<QString>{});
        if (c.label) {
            // The label loses its ampersand and then its last character, the colon: "&Users:"
            // becomes "Users:" and then "Users". A label that did not end in a colon would lose a
            // letter here.
            EXPECT_EQ(Spoken(c.label).chopped(1), c.name);
        }
    }
}

// The service pages of the proxy settings dialog, each on a service of its class.
TEST(AccessibilityTest, ProxyServicePagesAreReadUnderTheirLabels) {
    TempRoot root;
    CTrevalloDoc document;
    CServerConnection connection(&document, CServerEntry{"127.0.0.1", 1, "", ""}, "", "");
    struct Case {
        std::unique_ptr<CProxy> proxy;
        // Position in the list that ServicePagesOf returns for this proxy. A service with several
        // pages appears once for each page tested, each time with a record of its own.
        size_t page;
        std::vector<QString> labels;
    };
    Case cases[] = {
        {std::make_unique<CSocksProxy>(), 0, {"&User ID:", "&Password:"}},
        {std::make_unique<CFTPProxy>(),
         0,
         {"&Delimiter character:", "&User ID:", "&Password:", "&Server:", "P&ort:"}},
        {std::make_unique<CPOP3Proxy>(), 0, {"&Delimiter character:", "&Server:", "&Port:"}},
        {std::make_unique<CTelnetProxy>(), 0, {"&Prompt:"}},
        {std::make_unique<CTCPMapProxy>(), 0, {"&Server:", "&Port:"}},
        {std::make_unique<CUDPRangeMapProxy>(), 0, {"&Server:", "&Port:"}},
        {std::make_unique<CDNSProxy>(), 0, {"&DNS Server:"}},
        {std::make_unique<CWWWProxy>(), 0, {"&HTML Error message (usually administrator name, phone):"}},
        {std::make_unique<CWWWProxy>(), 1, {}},
        {std::make_unique<CDHCPProxy>(), 0, {}},
        {std::make_unique<CDHCPProxy>(), 1, {"&32 Bit Signed Integer:", "&IP Address:"}},
        {std::make_unique<CWWWProxy>(),
         2,
         {"&HTTP:", "HTTP port:", "&Secure:", "Secure port:", "&FTP:", "FTP port:"}},
    };
    for (Case& c : cases) {
        // The entry is copied, so it stays valid after the returned list is gone. The index is not
        // checked by the brackets, so a case's page number must be below the number of pages its
        // service has.
        proxy_pages::ServicePage planned = proxy_pages::ServicePagesOf(*c.proxy)[c.page];
        SCOPED_TRACE(planned.caption);
        // The page is deleted at the end of each round, while the proxy it was made from lives on
        // in the case.
        std::unique_ptr<CProxyFormPage> page(MakeServicePage(planned, *c.proxy, connection));
        // The page stands alone here with no dialog round it, so the test itself calls Create
        // before showing it.
        page->Create();
        page->show();
        std::sort(c.labels.begin(), c.labels.end());
        EXPECT_EQ(ReadFields(*page), c.labels);
    }
}

// The proxies list and "New Proxy Server": each list named, the table read by its column titles, and
// the dialog's list named as its label says.
TEST_F(AccessibilityOnEngine, ProxyListsAreNamedAndLabelled) {
    program.frame.show();
    program.Select("Servers");
    auto* view = program.Pane<CProxiesListView>();
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view->List());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), "Proxies List");
    QAccessibleTableInterface* table = reader->tableInterface();
    ASSERT_NE(table, nullptr);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->columnDescription(column);
    EXPECT_EQ(headers, (QStringList{"Name", "Type", "Port", "Description"}));

    std::vector<CPopupMenuItem> entries;
    // The dialog gets its choices from a context menu: the tree item fills the entries and the
    // dialog is built from them. The entries are declared first and so outlive the dialog.
    program.frame.Connections().Connections().front()->FindItem(73)->FillContextMenu(entries);
    CNewProxyDlg dialog(entries);
    dialog.show();
    std::vector<QString> labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy() == dialog.List()) labels.push_back(label->text());
    // This has to be fatal, because the last check takes the front of the list, which must not be
    // empty.
    ASSERT_EQ(labels.size(), 1u);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dialog.List());
    ASSERT_NE(list, nullptr);
    // The expected name is worked out from the dialog's own label, so a new wording needs no
    // change here as long as the list's name follows it and the label still ends in a single
    // closing character.
    EXPECT_EQ(list->text(QAccessible::Name), Spoken(labels.front()).chopped(1));
}

}  // namespace
