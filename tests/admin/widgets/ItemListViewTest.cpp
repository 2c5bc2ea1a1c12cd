// The list base through the Activity list, fed by an engine stand-in: rows by identity from the
// item's hints, a record that does not load shows no row, header arrows, Select All and Invert from
// the keyboard, the context menu and its commands, Copy URL, and the columns remembered per list.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include "admin/core/MonitorItems.h"
#include "admin/core/RequestRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServerList.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/MainFrame.h"
#include "admin/widgets/MonitorListViews.h"
#include "admin/widgets/ServerTreeView.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/HttpHeader.h"
#include "tests/admin/FakeEngine.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using widgettest::WaitFor;

std::string RequestMessage(int32_t code, uint32_t id, const std::string& host, int32_t length) {
    CHttpHeader h;
    h.m_method = "GET";
    h.m_scheme = "http://";
    h.m_host = {1, host};
    h.m_path = "/index.html";
    h.m_contentLength = length;
    h.m_clientAddress = "10.0.0.9";
    h.m_connectionId = id;
    h.SetId(id);
    std::string message;
    CConfigMessage::Fault fault;
    EXPECT_TRUE(CConfigMessage::BuildObject(code, '+', h, message, fault)) << fault.text;
    return message;
}

class ListBase : public ::testing::Test {
  protected:
    void SetUp() override {
        CServerList::Load().Choose({"localhost", m_fake.Port(), "", ""}, false);
        m_frame.resize(800, 500);
        m_frame.Start();
        ASSERT_TRUE(m_fake.WaitForFrames(3));
        m_fake.SendText("36 1 + 1 " + trevallo::ProgramVersion() + "+1");
        // The first start selects Activity, which starts watching.
        ASSERT_TRUE(m_fake.WaitUntilLast("1"));
        ASSERT_NE(View(), nullptr);
    }
    CRequestsListView* View() const { return dynamic_cast<CRequestsListView*>(m_frame.RightPane()); }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> cells;
        for (int row = 0; row < View()->Model()->rowCount(); ++row)
            cells.push_back(View()->Model()->index(row, column).data().toString().toStdString());
        return cells;
    }
    void Send(const std::string& message) { m_fake.SendRaw(CFrameReader::Frame(message)); }
    bool Sent(const std::string& text) {
        return WaitFor([&] {
            std::vector<std::string> texts = m_fake.Texts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        });
    }
    // Chooses the context menu's entry with that text; the menu's texts.
    std::vector<std::string> ChooseFromMenu(const std::function<void()>& open, const std::string& choice) {
        std::vector<std::string> texts;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
                if (action->text().toStdString() == choice) chosen = action;
            }
            // Chosen as a user chooses: highlighted, then Return.
            if (chosen) menu->setActiveAction(chosen);
            QKeyEvent key(QEvent::KeyPress, chosen ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &key);
        });
        watch.start(10);
        open();
        return texts;
    }

    TempRoot m_root;
    FakeEngine m_fake;
    CTrevalloApp m_app{"/opt/quobrel/BFTrevallo", ""};
    CTrevalloDoc m_document;
    CMainFrame m_frame{m_app, m_document};
};

TEST_F(ListBase, RowsByIdentityArrowsSelectionMenusAndColumns) {
    const char* hosts[] = {"b.example", "D.example", "a.example", "c.example"};
    for (uint32_t i = 0; i < 4; ++i)
        Send(RequestMessage(CFG_REQUEST_ADDED, 100 + i, hosts[i], 1000 * (i + 1)));
    // A record cut short loads in part: it makes no row to be edited or sent back whole.
    std::string cut = RequestMessage(CFG_REQUEST_ADDED, 200, "cut.example", 10);
    Send(cut.substr(0, cut.size() - 40));
    Send(RequestMessage(CFG_REQUEST_ADDED, 104, "e.example", 5000));
    ASSERT_TRUE(WaitFor([&] { return View()->Model()->rowCount() == 5; }));
    // The requests list does not arrange itself by default: rows in arrival order, no arrow.
    EXPECT_EQ(Column(CRequestRules::kHost),
              (std::vector<std::string>{"b.example", "D.example", "a.example", "c.example", "e.example"}));
    EXPECT_FALSE(View()->List()->header()->isSortIndicatorShown());

    // A change and a removal find their rows by identity.
    Send(RequestMessage(CFG_REQUEST_CHANGED, 102, "a.example", 2000000));
    Send(CConfigMessage::Signed(CFG_REQUEST_REMOVED, 101, '-') + '\0');
    ASSERT_TRUE(WaitFor([&] { return View()->Model()->rowCount() == 4; }));
    ASSERT_TRUE(WaitFor([&] { return Column(CRequestRules::kBytes)[1] == "0.0% of 1,954KB"; }))
        << Column(CRequestRules::kBytes)[1];

    // Header clicks: ascending, descending, ascending, the arrow following.
    QHeaderView* header = View()->List()->header();
    const std::vector<std::string> ascending{"a.example", "b.example", "c.example", "e.example"};
    const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    for (const auto& [order, hostsShown] :
         {std::pair{Qt::AscendingOrder, ascending}, std::pair{Qt::DescendingOrder, descending},
          std::pair{Qt::AscendingOrder, ascending}}) {
        emit header->sectionClicked(CRequestRules::kHost);
        EXPECT_EQ(Column(CRequestRules::kHost), hostsShown);
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), CRequestRules::kHost);
        EXPECT_EQ(header->sortIndicatorOrder(), order);
    }
    EXPECT_EQ(trevallo::Section("View\\Requests List").GetInt("ArrangeBy", 0), 16);
    // View > Arrange Columns: the host is checked; "by Bytes Transferred" puts larger ones first.
    QAction* byBytes = m_frame.Action(32827);
    ASSERT_NE(byBytes, nullptr);
    ASSERT_TRUE(byBytes->isEnabled());
    byBytes->trigger();
    EXPECT_EQ(Column(CRequestRules::kHost)[0], "a.example");
    EXPECT_FALSE(m_frame.Action(32791)->isEnabled());  // no creation-time column here

    // The keys of the window's commands, from the tree and the pane alike.
    struct Key {
        const char* keys;
        int32_t command;
    } keys[] = {
        {"Ctrl+A", cmd::kSelectAll}, {"Ctrl+I", cmd::kInvertSelection}, {"Shift+F10", cmd::kContextMenu},
        {"Menu", cmd::kContextMenu}, {"Ctrl+F6", cmd::kNextPane},       {"Alt+F6", cmd::kPreviousPane},
        {"Ctrl+N", cmd::kConnect},   {"Ctrl+D", cmd::kDisconnect},      {"Shift+F1", cmd::kHelpSelected}};
    for (const Key& key : keys) {
        SCOPED_TRACE(key.keys);
        ASSERT_NE(m_frame.Action(key.command), nullptr);
        EXPECT_TRUE(m_frame.Action(key.command)->shortcuts().contains(QKeySequence(key.keys)));
        EXPECT_EQ(m_frame.Action(key.command)->shortcutContext(), Qt::WindowShortcut);
    }
    // Select All and Invert from the tree act on the list and give it the focus; the pane keys move it.
    m_frame.show();
    m_frame.Tree()->setFocus();
    m_frame.Action(cmd::kNextPane)->trigger();
    EXPECT_TRUE(View()->List()->hasFocus());
    m_frame.Action(cmd::kPreviousPane)->trigger();
    EXPECT_TRUE(m_frame.Tree()->hasFocus());
    m_frame.Action(cmd::kSelectAll)->trigger();
    EXPECT_EQ(View()->SelectedRecords().size(), 4u);
    EXPECT_TRUE(View()->List()->hasFocus());
    m_frame.Action(cmd::kInvertSelection)->trigger();
    EXPECT_TRUE(View()->SelectedRecords().empty());
    EXPECT_FALSE(m_frame.Action(cmd::kDelete)->isEnabled());
    EXPECT_FALSE(m_frame.Action(cmd::kEdit)->isEnabled());

    // The context menu of one selected row; its Cancel sends the row's request with 23.
    View()->List()->setCurrentIndex(View()->Model()->index(0, 0));
    EXPECT_TRUE(m_frame.Action(cmd::kDelete)->isEnabled());
    std::vector<std::string> texts =
        ChooseFromMenu([&] { View()->OnCommand(cmd::kContextMenu); }, "Copy &URL");
    EXPECT_EQ(texts, (std::vector<std::string>{"&Cancel", "Copy &URL", "-", "Cancel All &Prefetch Requests",
                                               "Cancel All &Scheduled Requests"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://a.example/index.html");
    ChooseFromMenu([&] { View()->OnCommand(cmd::kContextMenu); }, "Cancel All &Scheduled Requests");
    EXPECT_TRUE(Sent("33"));
    View()->List()->selectAll();
    // With two selected there is no single URL to copy.
    texts = ChooseFromMenu([&] { View()->OnCommand(cmd::kContextMenu); }, "&Cancel");
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_TRUE(WaitFor([&] {
        size_t cancels = 0;
        for (const std::string& text : m_fake.Texts())
            cancels += text.rfind("23 ", 0) == 0;
        return cancels == 4;
    }));

    // Widths and places stay with the list; leaving Activity stops its watch.
    header->resizeSection(CRequestRules::kPath, 321);
    header->moveSection(header->visualIndex(CRequestRules::kPath), 0);
    QPersistentModelIndex activity = m_frame.Tree()->currentIndex();
    m_frame.Tree()->setCurrentIndex(activity.sibling(1, 0));
    EXPECT_TRUE(Sent("2"));
    EXPECT_EQ(trevallo::Section("View\\Requests List").GetInt("Column 5 Width", 0), 321);
    m_frame.Tree()->setCurrentIndex(activity);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->List()->header()->logicalIndex(0), CRequestRules::kPath);
    EXPECT_EQ(View()->List()->header()->sectionSize(CRequestRules::kPath), 321);
}

// The list stays open while its item lets its records go: no row may still show a gone record,
// whether it was painted, selected, waiting to be added or waiting for a change.
TEST_F(ListBase, AListWhoseItemIsClearedShowsNoGoneRecord) {
    struct Case {
        const char* name;
        std::function<void(CDVActivity&)> clear;
    };
    const Case cases[] = {
        {"emptied", [](CDVActivity& activity) { activity.ClearAll(); }},
        {"watch stopped", [](CDVActivity& activity) { activity.StopWatching(); }},
    };
    m_frame.show();
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* activity = dynamic_cast<CDVActivity*>(View()->Item());
        ASSERT_NE(activity, nullptr);
        activity->Rearm();
        activity->Refresh();
        for (int i = 0; i < 3; ++i)
            Send(RequestMessage(CFG_REQUEST_ADDED, id++, "shown.example", 1000));
        ASSERT_TRUE(WaitFor([&] { return View()->Model()->rowCount() == 3; }));
        View()->List()->selectAll();
        // One more waits to be added, one row waits for its change.
        Send(RequestMessage(CFG_REQUEST_ADDED, id++, "waiting.example", 1000));
        Send(RequestMessage(CFG_REQUEST_CHANGED, id - 2, "changed.example", 9000));
        ASSERT_TRUE(WaitFor([&] { return activity->Records().size() == 4; }));
        auto held = View()->SelectedRecords();
        ASSERT_EQ(held.size(), 3u);

        c.clear(*activity);
        // Painted before and after the rows took the waiting changes.
        View()->grab();
        QTest::qWait(300);
        View()->grab();
        EXPECT_EQ(View()->Model()->rowCount(), 0);
        EXPECT_TRUE(View()->SelectedRecords().empty());
        EXPECT_EQ(View()->Model()->Find(id - 1), nullptr);
        // A selection taken before still reads its records.
        for (const auto& record : held) {
            const std::string& host = static_cast<const CHttpHeader&>(*record).m_host.value;
            EXPECT_TRUE(host == "shown.example" || host == "changed.example") << host;
        }
    }
}

}  // namespace
