// The Proxies list against a real engine: Stop on a running TCP mapping closes its port and the row
// turns stopped when the engine says so, Start reopens it and curl is carried again; Start with a
// running and a stopped service selected sends one change; Delete removes a service for good; OK in
// "New Proxy Server" with nothing chosen sends nothing. Pictures: BFTrevallo-proxies.png and
// BFTrevallo-new-proxy.png in the working folder.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QListWidget>

#include "admin/core/ProxyListRules.h"
#include "admin/core/ServersItem.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ListImages.h"
#include "admin/widgets/NewProxyDlg.h"
#include "admin/widgets/ProxiesListView.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/ProxyClasses.h"
#include "shared/records/TCPMapProxy.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/SuiteEngine.h"
#include "tests/admin/widgets/UserLink.h"
#include "tests/platform/LoopbackPorts.h"
#include "ui/PopupMenuBuilder.h"

namespace {

using namespace widgettest;
using Rules = CProxyListRules;

// Whether something listens on the TCP port.
bool Listening(int port) {
    // The flags ask ss for listening TCP sockets, numeric and without a header line, so with the
    // port filter the output is empty unless something listens there. A header would make every
    // port look open.
    QProcess ss;
    ss.start("ss", {"-Htln", QString("( sport = :%1 )").arg(port)});
    ss.waitForFinished();
    return !ss.readAllStandardOutput().trimmed().isEmpty();
}

// curl through a mapping to the origin's page; its output, or "refused".
std::string FetchThrough(int port) {
    QProcess curl;
    // -s hides the progress meter and -S keeps error messages. The wait of 30 s is longer than
    // curl's own limit of 20 s, so a stalled transfer ends as a curl failure before the wait runs
    // out.
    curl.start("curl", {"-sS", "--max-time", "20", QString("http://127.0.0.1:%1/page.html").arg(port)});
    WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 30000);
    // Any failure counts as "refused": a closed port, a time-out, or a curl that could not finish
    // normally. Without -f an HTTP error page still counts as a success, which is why callers
    // compare the body too.
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) return "refused";
    return curl.readAllStandardOutput().toStdString();
}

// The engine and the origin are started once for the suite, and services are looked up by name
// alone. Each test therefore gives its services names that no other test uses; a reused name could
// match a service left by an earlier test.
class ProxiesList : public SuiteEngine {
  protected:
    // The origin fills its files with 'x', so a fetch that went all the way through gives exactly
    // 100 of them.
    static void SetUpTestSuite() { StartSuite({{"page.html", 100}}); }
    // Item 73 holds the services. The cast is unchecked and the result is dereferenced at once, so
    // the link must already have that item.
    static CDVServers& Servers(Link& link) { return *static_cast<CDVServers*>(link.connection.FindItem(73)); }
    // Looks only in the records this link already holds and asks the engine for nothing, so
    // callers poll it in WaitFor after a change. The pointer belongs to the record: read what is
    // needed straight away and don't keep it across updates.
    static const CProxy* Named(Link& link, const std::string& name) {
        for (const auto& record : Servers(link).Records())
            if (static_cast<const CProxy&>(*record).m_name == name)
                return static_cast<const CProxy*>(record.get());
        return nullptr;
    }
    // A TCP mapping to the origin on a free port, as the engine stored it; its port.
    static int AddMapping(Link& link, const std::string& name, bool enabled) {
        Servers(link).Refresh();
        CTCPMapProxy mapping;
        mapping.m_name = name;
        mapping.m_port = test::FreePortRun(1);
        mapping.m_remoteHost = "127.0.0.1";
        mapping.m_remotePort = s_origin->Port();
        mapping.m_enabled = enabled ? 1 : 0;
        link.connection.SendObject(mapping, CFG_ADD_TCP_MAP_PROXY);
        // The wait ends when the service appears among the link's own records, so Named works
        // right after the return. It has to be an EXPECT, since gtest's ASSERT macros can't be
        // used in a function that returns a value.
        EXPECT_TRUE(WaitFor([&] { return Named(link, name) != nullptr; }));
        return mapping.m_port;
    }
    // The list's rows of those names selected, the first focused.
    static bool SelectRows(CItemListView& view, const std::vector<std::string>& names) {
        QAbstractItemModel* model = view.Model();
        QItemSelectionModel* selection = view.List()->selectionModel();
        // Clearing also drops the current index, so a repeated call starts afresh. That lets tests
        // call this over and over inside WaitFor until the rows have arrived.
        selection->clear();
        size_t found = 0;
        for (const std::string& name : names) {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->index(row, 0).data().toString().toStdString() != name) continue;
                // Only the first match becomes current, and before its select call:
                // setCurrentIndex may replace the selection, so doing it for a later row would
                // drop the rows already added.
                if (found++ == 0) view.List()->setCurrentIndex(model->index(row, 0));
                selection->select(model->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        view.List()->setFocus();
        // Counts matching rows, not names. With "already up" listed and "still down" not yet
        // there, found is 1 against 2 and the result is false. Two rows sharing one name also give
        // false.
        return found == names.size();
    }
    // Every service the engine has is a row: no more rows come from the program's first listing.
    static bool Loaded(CItemListView& view, Link& link) {
        return view.Model()->rowCount() == static_cast<int>(Servers(link).Records().size());
    }
    // Follows the list's current index, which is separate from the selection; the two may name
    // different rows. Without a record for that row the result is an empty name.
    static std::string FocusedName(CItemListView& view) {
        CItemListModel::Record record = view.Model()->RecordAt(view.List()->currentIndex().row());
        return record ? static_cast<const CProxy&>(*record).m_name : "";
    }
    // Asks the view's own rules for the picture number instead of comparing pixels. A name without
    // a row gives -1, which is outside the row pictures 0 to 7, so a wait for a given state simply
    // goes on.
    static int32_t ImageOf(CProxiesListView& view, const std::string& name) {
        for (int row = 0; row < view.Model()->rowCount(); ++row) {
            CItemListModel::Record record = view.Model()->RecordAt(row);
            if (record && static_cast<const CProxy&>(*record).m_name == name)
                return view.Rules().Image(*record, Rules::kName);
        }
        return -1;
    }
};

TEST_F(ProxiesList, StopClosesThePortAndStartReopensIt) {
    Link link(s_engine->Port());
    int port = AddMapping(link, "to origin", true);
    // The record and the open port are separate events: AddMapping returns once the record is
    // known, so the port needs a wait of its own before curl may connect.
    ASSERT_TRUE(WaitFor([&] { return Listening(port); }));
    EXPECT_EQ(FetchThrough(port), std::string(100, 'x'));

    Program program(s_engine->Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Servers");
    auto* view = program.Pane<CProxiesListView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->HelpId(), 1009);
    // Loaded comes first, and && holds back the selection until the listing is complete. The row
    // number taken next is used for several cells, and a row inserted later could shift it.
    ASSERT_TRUE(WaitFor([&] { return Loaded(*view, link) && SelectRows(*view, {"to origin"}); }));
    int row = view->List()->currentIndex().row();
    EXPECT_EQ(program.Cell(row, Rules::kType), "TCP Mapping Proxy Server");
    EXPECT_EQ(program.Cell(row, Rules::kPort), std::to_string(port));
    EXPECT_TRUE(WaitFor([&] { return ImageOf(*view, "to origin") == Rules::kRunning; }));
    EXPECT_TRUE(view->grab().save("BFTrevallo-proxies.png"));
    // operator[] on the returned map creates a null image for a missing key, so the isNull check
    // fails both when the menu has no such item and when the item has no picture.
    const QImage stopImage = MenuImages(*view)["&Stop"];
    EXPECT_FALSE(stopImage.isNull());

    ASSERT_TRUE(view->TakesCommand(CProxiesListView::kStop));
    view->OnCommand(CProxiesListView::kStop);
    EXPECT_TRUE(WaitFor([&] { return !Listening(port); }));
    EXPECT_TRUE(WaitFor([&] { return ImageOf(*view, "to origin") == Rules::kStopped; }));
    EXPECT_EQ(FetchThrough(port), "refused");

    // Start acts on the selected rows, so the row is selected again rather than relying on the old
    // selection surviving the update from the engine.
    ASSERT_TRUE(SelectRows(*view, {"to origin"}));
    // Start and Stop have pictures of their own in the menu.
    const QImage startImage = MenuImages(*view)["&Start"];
    EXPECT_FALSE(startImage.isNull());
    EXPECT_NE(startImage, stopImage);
    view->OnCommand(CProxiesListView::kStart);
    EXPECT_TRUE(WaitFor([&] { return Listening(port); }));
    EXPECT_TRUE(WaitFor([&] { return ImageOf(*view, "to origin") == Rules::kRunning; }));
    EXPECT_EQ(FetchThrough(port), std::string(100, 'x'));
}

TEST_F(ProxiesList, StartWithAMixSelectedSendsOnlyForTheStopped) {
    Link link(s_engine->Port());
    int runningPort = AddMapping(link, "already up", true);
    int stoppedPort = AddMapping(link, "still down", false);
    ASSERT_TRUE(WaitFor([&] { return Listening(runningPort); }));
    EXPECT_FALSE(Listening(stoppedPort));
    // The id is copied out now, while the record is at hand; it is needed later to recognise the
    // frame sent for this service.
    uint32_t stoppedId = Named(link, "still down")->GetId();

    // Only the program goes through the relay. The link talks to the engine directly, so its own
    // add requests never show up among the recorded texts.
    Relay relay(s_engine->Port());
    Program program(relay.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Servers");
    auto* view = program.Pane<CProxiesListView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return SelectRows(*view, {"already up", "still down"}); }));
    // The program must know that this service is running before Start is given; with an outdated
    // state it could not be expected to leave the service out.
    ASSERT_TRUE(WaitFor([&] { return ImageOf(*view, "already up") == Rules::kRunning; }));
    // Marks the end of the frames sent for login and listing, so that only what follows the
    // command is examined.
    size_t before = relay.Texts().size();
    view->OnCommand(CProxiesListView::kStart);
    EXPECT_TRUE(WaitFor([&] { return Listening(stoppedPort); }));
    EXPECT_TRUE(WaitFor([&] { return ImageOf(*view, "still down") == Rules::kRunning; }));
    // rfind with position 0 tests for a prefix. The space after 82 keeps longer codes such as 820
    // out. For a stopped service with id 7 the one expected text begins "82 7 + CTCPMapProxy"; the
    // rest of the record is not compared.
    std::vector<std::string> changes;
    for (size_t i = before; i < relay.Texts().size(); ++i)
        if (relay.Texts()[i].rfind("82 ", 0) == 0) changes.push_back(relay.Texts()[i]);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].rfind("82 " + std::to_string(stoppedId) + " + CTCPMapProxy", 0), 0u) << changes[0];
}

TEST_F(ProxiesList, DeleteKeyRemovesTheServiceForGood) {
    {
        // The inner block destroys the program and this link before the engine is restarted below.
        Link link(s_engine->Port());
        int port = AddMapping(link, "short lived", true);
        ASSERT_TRUE(WaitFor([&] { return Listening(port); }));
        Program program(s_engine->Port());
        ASSERT_TRUE(program.LoggedIn());
        program.Select("Servers");
        auto* view = program.Pane<CProxiesListView>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitFor([&] { return SelectRows(*view, {"short lived"}); }));
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // sendEvent delivers the key before it returns and does not take ownership, so the event
        // may live on the stack; postEvent would need one from the heap.
        QApplication::sendEvent(view->List(), &del);
        // Three separate effects are awaited: the record leaves the other connection's list, the
        // row leaves the program's list, and the port closes. SelectRows turns false here once no
        // row has the name.
        EXPECT_TRUE(WaitFor([&] { return Named(link, "short lived") == nullptr; }));
        EXPECT_TRUE(WaitFor([&] { return !SelectRows(*view, {"short lived"}); }));
        EXPECT_TRUE(WaitFor([&] { return !Listening(port); }));
    }
    // Read back from its file by an engine started afresh.
    ASSERT_NO_FATAL_FAILURE(RestartEngine());
    Link fresh(s_engine->Port());
    Servers(fresh).Refresh();
    // An empty list would satisfy the last check without proving anything, so the wait is for at
    // least one record. The engine must therefore hold some other service when this test runs.
    ASSERT_TRUE(WaitFor([&] { return !Servers(fresh).Records().empty(); }));
    EXPECT_EQ(Named(fresh, "short lived"), nullptr);
}

TEST_F(ProxiesList, NewProxyServerWithNothingChosenSendsNothing) {
    Relay relay(s_engine->Port());
    Program program(relay.Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Servers");
    auto* view = program.Pane<CProxiesListView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->Model()->rowCount() > 0; }));
    size_t before = relay.Texts().size();
    size_t rows = static_cast<size_t>(view->Model()->rowCount());

    // The step is queued before the command is given, because the dialog is modal and the step is
    // what closes it. A failed ASSERT inside the lambda leaves only that step, not the test.
    ModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* dialog = dynamic_cast<CNewProxyDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "New Proxy Server");
        ASSERT_EQ(dialog->List()->count(), 12);
        EXPECT_EQ(dialog->List()->item(0)->text(), "New WWW (HTTP) Proxy Server...");
        EXPECT_EQ(dialog->List()->item(0)->data(Qt::UserRole).toInt(), 1058);
        EXPECT_TRUE(dialog->grab().save("BFTrevallo-new-proxy.png"));
        // clearSelection drops the selection but not the list's current row, so OK is given with
        // no entry selected even if one is still current.
        dialog->List()->clearSelection();
        dialog->accept();
    });
    view->OnCommand(cmd::kNew);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(driver.BoxTexts().empty());
    // A round trip: whatever the program had sent would have reached the engine first.
    view->Connection()->FindItem(73)->Refresh();
    // The condition never holds, so this always lasts the full 500 ms and its result is ignored.
    // It gives frames time to pass through the relay before they are examined.
    WaitFor([] { return false; }, 500);
    // Other frames, such as the refresh above, are allowed; only one that starts with the add code
    // of a proxy class fails. The space after the code keeps a short code from matching the start
    // of a longer one.
    for (size_t i = before; i < relay.Texts().size(); ++i)
        for (const ProxyClass& cls : ProxyClasses())
            EXPECT_NE(relay.Texts()[i].rfind(std::to_string(cls.add) + " ", 0), 0u) << relay.Texts()[i];
    EXPECT_EQ(static_cast<size_t>(view->Model()->rowCount()), rows);
}

// A service another connection adds takes the focus in the arranged list; what the administrator
// selected stays selected.
TEST_F(ProxiesList, ServiceAddedElsewhereTakesTheFocus) {
    Link link(s_engine->Port());
    AddMapping(link, "was here", true);
    Program program(s_engine->Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Servers");
    auto* view = program.Pane<CProxiesListView>();
    ASSERT_NE(view, nullptr);
    // The command toggles, so it is given only if the list is not arranged yet, and once more at
    // the end to restore the earlier setting.
    bool arranged = view->IsCommandChecked(cmd::kAutoArrange);
    if (!arranged) view->OnCommand(cmd::kAutoArrange);
    // A late row from the first listing could move the focus as well, so the listing has to be
    // complete before the starting focus is set.
    ASSERT_TRUE(WaitFor([&] { return Loaded(*view, link) && SelectRows(*view, {"was here"}); }));
    EXPECT_EQ(FocusedName(*view), "was here");

    AddMapping(link, "added elsewhere", false);
    EXPECT_TRUE(WaitFor([&] { return FocusedName(*view) == "added elsewhere"; }));
    std::vector<CItemListModel::Record> selected = view->SelectedRecords();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(static_cast<const CProxy&>(*selected[0]).m_name, "was here");
    if (!arranged) view->OnCommand(cmd::kAutoArrange);
}

// A second list on the same item, whose context menu the test reads.
struct MenuView : CProxiesListView {
    using CProxiesListView::CProxiesListView;
    // Fills a builder directly, so no popup opens, and returns the command numbers in menu order.
    // Separators stay in the result as -1, which lets the tests check grouping as well as content.
    std::vector<int32_t> Menu(bool onRow) {
        CPopupMenuBuilder menu;
        FillContextMenu(menu, onRow);
        std::vector<int32_t> commands;
        for (const CPopupMenuItem& item : menu.Items())
            commands.push_back(item.command);
        return commands;
    }
};

TEST_F(ProxiesList, ContextMenuOffersWhatTheSelectionAllows) {
    Link link(s_engine->Port());
    int upPort = AddMapping(link, "menu up", true);
    AddMapping(link, "menu down", false);
    ASSERT_TRUE(WaitFor([&] { return Listening(upPort); }));
    Program program(s_engine->Port());
    ASSERT_TRUE(program.LoggedIn());
    program.Select("Servers");
    auto* pane = program.Pane<CProxiesListView>();
    ASSERT_NE(pane, nullptr);
    // Shares the pane's item, connection, document and menus. It is declared after the program, so
    // it is destroyed before the objects it was given.
    MenuView view(ViewContext{pane->Item(), pane->Connection(), pane->Document(), pane->Menus()});
    ASSERT_TRUE(WaitFor(
        [&] { return SelectRows(view, {"menu up"}) && ImageOf(view, "menu up") == Rules::kRunning; }));

    std::vector<int32_t> news;
    for (const ProxyClass& cls : ProxyClasses())
        news.push_back(cls.newCommand);
    // Puts the "new" commands between two groups. Both lists are taken by value, so before can be
    // extended in place: {edit, delete, sep} and {sep, stop} give edit, delete, sep, every new
    // command, sep, stop.
    auto with = [&](std::vector<int32_t> before, std::vector<int32_t> after) {
        before.insert(before.end(), news.begin(), news.end());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    };
    const int32_t sep = -1;
    // A row is selected at this point, yet a click beside the rows offers only the "new" commands.
    EXPECT_EQ(view.Menu(false), news);
    EXPECT_EQ(view.Menu(true), with({cmd::kEdit, cmd::kDelete, sep}, {sep, CProxiesListView::kStop}));
    ASSERT_TRUE(SelectRows(view, {"menu down"}));
    EXPECT_EQ(view.Menu(true), with({cmd::kEdit, cmd::kDelete, sep}, {sep, CProxiesListView::kStart}));
    // With two services selected Edit disappears, while Start and Stop both appear because each
    // applies to one of the rows.
    ASSERT_TRUE(SelectRows(view, {"menu up", "menu down"}));
    EXPECT_EQ(view.Menu(true),
              with({cmd::kDelete, sep}, {sep, CProxiesListView::kStart, CProxiesListView::kStop}));
    EXPECT_FALSE(view.TakesCommand(cmd::kEdit));
}

TEST(NewProxyDlg, OkGivesTheChosenEntrysCommand) {
    std::vector<CPopupMenuItem> entries = {{1047, 0, 0, "New &TCP Mapping Proxy Server..."},
                                           {1056, 0, 0, "New &DNS Proxy Server..."}};
    CNewProxyDlg dialog(entries);
    ASSERT_EQ(dialog.List()->count(), 2);
    // The ampersand that marks the menu shortcut is removed for the list, so "New &DNS" is shown
    // as "New DNS".
    EXPECT_EQ(dialog.List()->item(1)->text(), "New DNS Proxy Server...");
    dialog.List()->setCurrentRow(1);
    // accept is called without running the dialog, which is enough to set both its result and the
    // chosen command.
    dialog.accept();
    EXPECT_EQ(dialog.Chosen(), 1056);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NE(dialog.windowIcon().pixmap(16).toImage(), artwork::TreeIcon(-1).pixmap(16).toImage());
}

// Running, stopped, DHCP running and stopped, the SSL sides and WWW: eight pictures, none the box.
TEST(ProxyRowImages, EachHasAPictureOfItsOwn) {
    // The list starts with the box picture, and each new picture is compared with all before it:
    // image 0 with one, image 7 with eight, 36 comparisons in all. That covers every pair.
    std::vector<QImage> shown = {artwork::TreeIcon(-1).pixmap(16).toImage()};
    for (int32_t image = 0; image < 8; ++image) {
        QImage picture = listimages::ProxyImage(image).pixmap(16).toImage();
        for (const QImage& before : shown)
            EXPECT_NE(picture, before) << image;
        shown.push_back(picture);
    }
}

}  // namespace
