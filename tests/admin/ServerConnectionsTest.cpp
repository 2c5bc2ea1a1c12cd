// The login flow and the tree's rows without a window: a stand-in engine answers the login, the
// prompt stands in for the login dialog.
#include <gtest/gtest.h>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnections.h"
#include "admin/core/ServerList.h"
#include "admin/core/ServerTreeModel.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/VersionText.h"
#include "tests/admin/FakeEngine.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"
#include "ui/core/RecentServers.h"

namespace {

// Runs a connection manager and its tree model against a fake engine on a local port, and checks
// what the user is told, asked and shown. A Session stores that port as the server chosen last;
// Start() or the HINT_CONNECT hint then begins a login, and a scripted "36 1 + ..." text answers
// it. Signals and prompts are recorded in the Session's fields, which the tests poll with
// WaitUntil. TempRoot and FakeEngine have to exist before the Session, because its constructor
// writes the server list and needs the port.
struct Session {
    explicit Session(int port) {
        // The list object is a temporary, so the choice reaches the connections only through the
        // stored settings. A first-start list already holds localhost, and choosing that name
        // again replaces its port with the fake's. The members below are built before this body
        // runs, so the list has to be read later than their construction.
        CServerList::Load().Choose({"localhost", port, "", ""}, false);
        QObject::connect(&connections, &CServerConnections::loginRefused,
                         [this](const QString& text, bool mismatch) {
                             refusals.emplace_back(text.toStdString(), mismatch);
                         });
        QObject::connect(&connections, &CServerConnections::connectionLost,
                         [this](const QString& text) { lost.push_back(text.toStdString()); });
    }
    // Picks no server itself: true lets the login go on with the stored one, false stands for
    // Cancel. The argument, which tells whether an entry was added to the list, is left as it
    // came.
    bool Prompt(bool&) {
        ++prompts;
        return answerPrompt;
    }
    // The login counts as sent once the fake has received three texts. A test waits for this
    // before replying, as an earlier reply would have no login to answer; false means the wait ran
    // out.
    bool LoginSent(FakeEngine& fake) {
        return WaitUntil([&] { return fake.Texts().size() >= 3; });
    }

    // Members are built in this order: connections takes app and document, and model takes
    // connections, so moving one of them up would hand over an object not yet built.
    CTrevalloApp app{"/opt/quobrel/BFTrevallo", ""};
    CTrevalloDoc document;
    int prompts = 0;
    // Cancelling by default makes a refused login end after one prompt instead of trying again.
    bool answerPrompt = false;
    CServerConnections connections{app, document, [this](bool& added) { return Prompt(added); }};
    CServerTreeModel model{connections, document};
    std::vector<std::pair<std::string, bool>> refusals;
    std::vector<std::string> lost;
};

TEST(ServerConnectionsTest, RefusedOrMismatchedLoginSaysSoAndAsksAgain) {
    // In the first case the leading 0 refuses the login although the version is the program's own.
    // In the second the leading 1 accepts it, but the version differs, so the mismatch flag has to
    // be set and another text shown.
    struct Case {
        const char* name;
        std::string reply;
        std::string text;
        bool mismatch;
    } cases[] = {
        {"refused", "0 " + trevallo::ProgramVersion(), "Invalid login.  Please try again.", false},
        {"other version", "1 4.1.0.5+12345", "version numbers do not match", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root and engine for each case, so that nothing stored by one case is found by the
        // next.
        TempRoot root;
        FakeEngine fake;
        Session session(fake.Port());
        session.connections.Start();
        ASSERT_TRUE(session.LoginSent(fake));
        // Waiting for the reply: the engine's row is there but cannot be chosen.
        ASSERT_EQ(session.model.rowCount(), 1);
        EXPECT_EQ(session.model.flags(session.model.index(0, 0)), Qt::NoItemFlags);
        EXPECT_TRUE(session.connections.IsFilling());
        fake.SendText("36 1 + " + c.reply);
        // The login is asked again (and cancelled here).
        ASSERT_TRUE(WaitUntil([&] { return session.prompts == 1; }));
        ASSERT_EQ(session.refusals.size(), 1u);
        // Only a part of the message is compared, so the words around it may change freely.
        EXPECT_NE(session.refusals[0].first.find(c.text), std::string::npos) << session.refusals[0].first;
        EXPECT_EQ(session.refusals[0].second, c.mismatch);
        EXPECT_TRUE(session.connections.Connections().empty());
        EXPECT_EQ(session.model.rowCount(), 0);
        // A server becomes a recent one only through an accepted login, as the next test shows.
        EXPECT_TRUE(CRecentServers::Load().Names().empty());
    }
}

TEST(ServerConnectionsTest, AcceptedLoginShowsTheItemsUntilTheEngineGoes) {
    TempRoot root;
    FakeEngine fake;
    Session session(fake.Port());
    session.connections.Start();
    ASSERT_TRUE(session.LoginSent(fake));
    fake.SendText("36 1 + 1 " + trevallo::ProgramVersion());
    ASSERT_TRUE(WaitUntil([&] { return session.connections.IsConnected(); }));
    // The stored server was enough to log in, so the prompt never came up.
    EXPECT_EQ(session.prompts, 0);
    EXPECT_EQ(CRecentServers::Load().Names(), std::vector<std::string>{"localhost"});

    const CServerTreeModel& model = session.model;
    // A plain index does not follow changes of the model, so it is used only until the engine
    // closes and its row goes.
    QModelIndex engine = model.index(0, 0);
    EXPECT_EQ(engine.data().toString(), "localhost");
    EXPECT_TRUE(model.flags(engine) & Qt::ItemIsEnabled);
    // A top row stands for a connection and has no item; code that walks the tree has to expect
    // null here and use ConnectionAt instead.
    EXPECT_EQ(model.ItemAt(engine), nullptr);
    CServerConnection* connection = session.connections.Connections().front();
    EXPECT_EQ(model.ConnectionAt(engine), connection);
    ASSERT_EQ(model.rowCount(engine), static_cast<int>(connection->ItemCount()));
    // Each item's row, found from the item alone, shows the item; only site takers take drops.
    std::function<void(const QModelIndex&)> check = [&](const QModelIndex& parent) {
        // Goes down depth first and ends at rows without children, where rowCount is 0.
        for (int row = 0; row < model.rowCount(parent); ++row) {
            QModelIndex index = model.index(row, 0, parent);
            CDVMachineItem* item = model.ItemAt(index);
            // A failure here leaves only this call of the lambda, so the rows of the levels above
            // are still checked.
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(model.IndexOf(item), index);
            EXPECT_EQ(model.ConnectionAt(index), connection);
            EXPECT_EQ(index.data().toString().toStdString(), item->Name());
            EXPECT_EQ(index.data(CServerTreeModel::kTypeCodeRole).toInt(), item->TypeCode());
            EXPECT_EQ(static_cast<bool>(model.flags(index) & Qt::ItemIsDropEnabled), item->CanAcceptDrop());
            check(index);
        }
    };
    check(engine);
    // One item that must take drops is checked by itself; the loop above would also pass if no
    // item took any.
    QModelIndex banned = model.IndexOf(connection->FindItem(25));
    ASSERT_TRUE(banned.isValid());
    EXPECT_TRUE(model.flags(banned) & Qt::ItemIsDropEnabled);
    // Tooltips are the items' descriptions while they are on.
    EXPECT_FALSE(banned.data(Qt::ToolTipRole).toString().isEmpty());
    // Nobody tells the model about this change, so it has to look the setting up whenever a
    // tooltip is asked for.
    trevallo::Section("View").SetInt("Tooltips", 0);
    EXPECT_TRUE(banned.data(Qt::ToolTipRole).isNull());

    fake.Close();
    ASSERT_TRUE(WaitUntil([&] { return session.connections.Connections().empty(); }));
    // Comparing the whole list also catches a message given twice.
    EXPECT_EQ(session.lost, std::vector<std::string>{"Connection with Brackenfold engine has been closed."});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ServerConnectionsTest, ItemsAddedOrRemovedAfterTheLoginFollowTheirRows) {
    TempRoot root;
    FakeEngine fake;
    Session session(fake.Port());
    session.connections.Start();
    ASSERT_TRUE(session.LoginSent(fake));
    fake.SendText("36 1 + 1 " + trevallo::ProgramVersion());
    ASSERT_TRUE(WaitUntil([&] { return session.connections.IsConnected(); }));
    CServerConnection* connection = session.connections.Connections().front();
    CTrevalloDoc& document = session.document;
    const CServerTreeModel& model = session.model;
    CDVMachineItem* monitor = connection->GetItem(0);
    // Kept through all the changes below: they touch only the rows under it, not its own place.
    QModelIndex monitorRow = model.IndexOf(monitor);
    ASSERT_TRUE(monitorRow.isValid());
    const int before = model.rowCount(monitorRow);
    // Whoever removes a row may still read its item then: it is there until the row is gone.
    std::vector<std::string> going;
    // The slot runs inside the removing call, while the rows still exist, so ItemAt can be asked
    // for each of them. The last row is included in the range.
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &document,
                     [&](const QModelIndex& parent, int first, int last) {
                         for (int row = first; row <= last; ++row)
                             going.push_back(model.ItemAt(model.index(row, 0, parent))->Name());
                     });

    auto added = std::make_unique<CDVMachineItem>(connection, CItemResources{901, "Added", 1, "", 0});
    // Taken before the move, which leaves the unique_ptr empty.
    CDVMachineItem* below = added.get();
    // The returned position is where the child went; the row number and the later removal both
    // depend on it.
    const size_t at = monitor->AddChild(std::move(added));
    // Added once its parent is already in the tree, so a deeper row has to appear too.
    below->AddChild(std::make_unique<CDVMachineItem>(connection, CItemResources{902, "Below", 1, "", 0}));
    ASSERT_EQ(model.rowCount(monitorRow), before + 1);
    QModelIndex addedRow = model.IndexOf(below);
    EXPECT_EQ(addedRow, model.index(static_cast<int>(at), 0, monitorRow));
    EXPECT_EQ(addedRow.data().toString(), "Added");
    ASSERT_EQ(model.rowCount(addedRow), 1);
    EXPECT_EQ(model.index(0, 0, addedRow).data().toString(), "Below");

    monitor->RemoveChild(at);
    // Removing a subtree is announced once, for its top row: "Below" is not named separately.
    EXPECT_EQ(going, std::vector<std::string>{"Added"});
    EXPECT_EQ(model.rowCount(monitorRow), before);
    EXPECT_FALSE(model.IndexOf(below).isValid());

    // Emptying an item takes its children's rows first.
    going.clear();
    monitor->ClearAll();
    // Counts rows rather than signals, so it holds whether they go one by one or together.
    EXPECT_EQ(going.size(), static_cast<size_t>(before));
    EXPECT_EQ(model.rowCount(monitorRow), 0);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), static_cast<int>(connection->ItemCount()));
}

TEST(ServerConnectionsTest, ConnectAndDisconnectHints) {
    TempRoot root;
    FakeEngine fake;
    Session session(fake.Port());
    // "When Starting" 2: nothing until File > Connect.
    trevallo::Section("Setup").SetInt("When Starting", 2);
    session.connections.Start();
    // The condition is never met, so the whole wait passes and a wrongly started login has time to
    // show. The result is false by design and is ignored.
    WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(session.connections.Connections().empty());
    EXPECT_EQ(session.prompts, 0);

    session.answerPrompt = true;
    session.document.UpdateAllViews(HINT_CONNECT);
    // The prompt has already been answered when the hint returns; only the login that follows
    // needs waiting for.
    EXPECT_EQ(session.prompts, 1);
    ASSERT_TRUE(session.LoginSent(fake));
    fake.SendText("36 1 + 1 " + trevallo::ProgramVersion());
    ASSERT_TRUE(WaitUntil([&] { return session.connections.IsConnected(); }));

    // The selected engine's name is the document's title; Disconnect closes it without a word.
    session.connections.SetCurrent(session.connections.Connections().front());
    EXPECT_EQ(session.document.Title(), "localhost");
    // Takes effect before the call returns, so nothing is waited for. Unlike a close by the
    // engine, it leaves the list of lost connections empty.
    session.document.UpdateAllViews(HINT_DISCONNECT);
    EXPECT_TRUE(session.connections.Connections().empty());
    // The current connection was the one closed, so it has to be cleared along with it.
    EXPECT_EQ(session.connections.Current(), nullptr);
    EXPECT_EQ(session.document.Title(), "Not Connected");
    EXPECT_EQ(session.model.rowCount(), 0);
    EXPECT_TRUE(session.lost.empty());
}

}  // namespace
