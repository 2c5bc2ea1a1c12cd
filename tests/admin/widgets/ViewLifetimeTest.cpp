// Views that outlive their engine's connection, against a real engine: an Activity list with a row
// and the Prefetch form, left open beside the main window, through a logout, a reconnect that
// replaces the connection, and the engine's restart. Once their item has gone they show nothing,
// send nothing and go without touching it; the main window's own pane follows the tree.
#include <gtest/gtest.h>

#include <QPointer>
#include <QProcess>

#include <memory>
#include <optional>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServerConnections.h"
#include "admin/core/ServerList.h"
#include "admin/core/ServerTreeModel.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "admin/widgets/ItemViews.h"
#include "admin/widgets/MonitorListViews.h"
#include "admin/widgets/ServerTreeView.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

constexpr int32_t kActivity = 1;
constexpr int32_t kPrefetch = 10;

// A list and a form of one connection, open as windows of their own.
struct OpenViews {
    std::unique_ptr<CDVTrevalloView> list, form;
    QPointer<CServerConnection> connection;
};

class ViewLifetime : public ::testing::Test {
  protected:
    void SetUp() override {
        m_engine.emplace();
        ASSERT_NE(m_engine->Port(), 0) << m_engine->Log();
        ASSERT_NE(m_origin.Port(), 0);
        m_program.emplace(m_engine->Port());
        ASSERT_TRUE(m_program->LoggedIn());
    }
    void TearDown() override {
        for (auto& curl : m_downloads) {
            curl->kill();
            curl->waitForFinished();
        }
    }
    CMainFrame& Frame() { return m_program->frame; }
    CServerConnection* Current() {
        const auto& connections = Frame().Connections().Connections();
        return connections.empty() ? nullptr : connections.back();
    }
    // Opens the views on the logged-in connection; with a download's row in the list when asked.
    OpenViews Open(bool withRow = true) {
        OpenViews views;
        views.connection = Current();
        auto make = [&](int32_t typeCode) {
            CDVMachineItem* item = views.connection->FindItem(typeCode);
            EXPECT_NE(item, nullptr);
            std::unique_ptr<CDVTrevalloView> view(
                MakeItemView(typeCode, {item, views.connection, &m_program->document, nullptr}));
            view->resize(600, 300);
            view->show();
            return view;
        };
        views.list = make(kActivity);
        views.form = make(kPrefetch);
        if (!withRow) return views;
        // A path of its own each time: nothing the engine cached or is fetching already.
        std::string path = "/big.bin?" + std::to_string(m_downloads.size());
        m_downloads.push_back(Download(ProxyPort(), m_origin.Port(), path, "64k"));
        EXPECT_TRUE(WaitFor([&] { return List(views)->Model()->rowCount() >= 1; })) << m_engine->Log();
        return views;
    }
    static CItemListView* List(const OpenViews& views) {
        return static_cast<CItemListView*>(views.list.get());
    }
    // Once the connection has gone its views hold nothing of it and may be used and painted.
    void ExpectLetGo(OpenViews& views) {
        // A connection dropped from outside any event loop goes once one runs.
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return views.connection.isNull();
        }));
        for (CDVTrevalloView* view : {views.list.get(), views.form.get()}) {
            EXPECT_EQ(view->Item(), nullptr);
            EXPECT_EQ(view->Connection(), nullptr);
            view->grab();
        }
        EXPECT_EQ(List(views)->Model()->rowCount(), 0);
        EXPECT_TRUE(List(views)->SelectedRecords().empty());
        views.list->OnCommand(CRequestsListView::kCancelAllPrefetch);
        views.list->OnCommand(cmd::kSelectAll);
        views.form->Leave();
        // The main window's pane shows no item of a connection that is gone: its view was replaced.
        CDVMachineItem* shown = Frame().RightPane()->Item();
        EXPECT_TRUE(!shown || shown->Connection() == Current());
        auto* list = dynamic_cast<CItemListView*>(Frame().RightPane());
        EXPECT_TRUE(!list || list->Item());
        Frame().grab();
    }
    void Connect() {
        ModalDriver driver;
        driver.Then([](QWidget* modal) {
            auto* dialog = dynamic_cast<CEngineLoginDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->accept();
        });
        Frame().Action(cmd::kConnect)->trigger();
        ASSERT_TRUE(WaitFor([&] { return driver.Done() && m_program->LoggedIn(); }));
    }

    TempRoot m_root;
    std::optional<EngineProcess> m_engine;
    Origin m_origin{m_root.Path() + "/www", {{"big.bin", 64 << 20}}};
    std::optional<Program> m_program;
    std::vector<std::unique_ptr<QProcess>> m_downloads;
};

TEST_F(ViewLifetime, AnOpenListAndFormSurviveLogoutReconnectAndEngineRestart) {
    Frame().show();
    ASSERT_NE(m_program->Pane<CRequestsListView>(), nullptr);

    // File > Disconnect.
    OpenViews loggedOut = Open();
    Frame().Action(cmd::kDisconnect)->trigger();
    ExpectLetGo(loggedOut);

    // Logged in again, then File > Connect to the same engine replaces the connection.
    Connect();
    OpenViews replaced = Open();
    m_program->Select("Activity");
    ASSERT_NE(m_program->Pane<CRequestsListView>(), nullptr);
    Connect();
    ExpectLetGo(replaced);
    EXPECT_EQ(Frame().Connections().Connections().size(), 1u);

    // The engine stops (its closing said in a box) and starts again on another port.
    OpenViews restarted = Open();
    m_program->Select("Activity");
    {
        ModalDriver driver;
        driver.Then(ModalDriver::CloseBox);
        m_engine.reset();
        ExpectLetGo(restarted);
        ASSERT_TRUE(WaitFor([&] { return driver.Done(); }));
    }
    m_engine.emplace();
    ASSERT_NE(m_engine->Port(), 0) << m_engine->Log();
    CServerList::Load().Choose({"localhost", m_engine->Port(), "", ""}, false);
    Connect();
    OpenViews again = Open(false);
    m_program->Select("Activity");
    ASSERT_NE(m_program->Pane<CRequestsListView>(), nullptr);
    EXPECT_EQ(m_program->Pane<CRequestsListView>()->Item()->Connection(), Current());
    EXPECT_EQ(again.list->Item()->Connection(), Current());

    // The views of gone connections go last, touching nothing.
    loggedOut = {};
    replaced = {};
    restarted = {};
}

}  // namespace
