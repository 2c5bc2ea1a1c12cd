// The logged-in main window against real engines: the tree of each engine, several engines at once,
// an engine that goes away, a refused login. The picture of the window is written to a file
// (BFTREVALLO_SHOT, else BFTrevallo-main.png in the working folder) for a person to look at.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServerConnections.h"
#include "admin/core/ServerList.h"
#include "admin/core/ServerTreeModel.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "admin/widgets/MainFrame.h"
#include "admin/widgets/MonitorListViews.h"
#include "admin/widgets/ServerTreeView.h"
#include "admin/widgets/TrevalloView.h"
#include "shared/records/PasswordScrambler.h"
#include "shared/records/Site.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/FakeEngine.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using widgettest::FindRow;
using widgettest::ModalDriver;
using widgettest::WaitFor;

void SaveServer(const std::string& name, int port, const std::string& userId = {}) {
    CServerList list = CServerList::Load();
    list.Choose({name, port, userId, {}}, false);
}

size_t LoggedIn(const CMainFrame& frame) {
    size_t n = 0;
    for (const CServerConnection* c : frame.Connections().Connections())
        n += c->GetState() == CServerConnection::State::kLoggedIn;
    return n;
}

std::vector<std::string> ChildNames(const QModelIndex& row) {
    std::vector<std::string> names;
    for (int i = 0; i < row.model()->rowCount(row); ++i)
        names.push_back(row.model()->index(i, 0, row).data().toString().toStdString());
    return names;
}

// Every row below `parent`, depth first.
std::vector<QModelIndex> RowsBelow(const QAbstractItemModel& model, const QModelIndex& parent) {
    std::vector<QModelIndex> rows;
    for (int i = 0; i < model.rowCount(parent); ++i) {
        QModelIndex row = model.index(i, 0, parent);
        rows.push_back(row);
        for (const QModelIndex& below : RowsBelow(model, row))
            rows.push_back(below);
    }
    return rows;
}

TEST(MainWindowTest, EnginesTreesSideBySideAndAnEngineThatGoes) {
    // Each engine in a state folder of its own, the program in a third.
    TempRoot root;
    root.Use("first");
    EngineProcess first;
    root.Use("second");
    std::optional<EngineProcess> second(std::in_place);
    root.Use("program");
    ASSERT_NE(first.Port(), 0) << first.Log();
    ASSERT_NE(second->Port(), 0) << second->Log();
    SaveServer("localhost", first.Port());

    CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
    CTrevalloDoc document;
    CMainFrame frame(app, document);
    frame.resize(900, 620);
    frame.Start();
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(frame) == 1; }));

    CServerTreeView& tree = *frame.Tree();
    const CServerTreeModel& model = tree.Model();
    ASSERT_EQ(model.rowCount(), 1);
    QModelIndex engine = model.index(0, 0);
    EXPECT_EQ(engine.data().toString(), "localhost");
    const std::vector<std::string> items = {"Monitor",  "Servers", "Users and Groups", "Filtering",
                                            "Prefetch", "Storage", "Scheduler",        "Administration"};
    EXPECT_EQ(ChildNames(engine), items);
    EXPECT_EQ(ChildNames(model.index(0, 0, engine)),
              (std::vector<std::string>{"Activity", "Performance", "Current Users", "WWW Site Reports",
                                        "WWW User Reports"}));
    for (const QModelIndex& row : RowsBelow(model, engine))
        EXPECT_FALSE(row.data(Qt::DecorationRole).value<QIcon>().isNull());
    // The items know nothing of their rows: the model finds each one's.
    for (const QModelIndex& row : RowsBelow(model, engine))
        EXPECT_EQ(model.IndexOf(model.ItemAt(row)), row);
    // The first start selects Activity, which shows its list.
    ASSERT_NE(tree.SelectedItem(), nullptr);
    EXPECT_EQ(tree.SelectedItem()->TypeCode(), 1);
    EXPECT_EQ(typeid(*frame.RightPane()), typeid(CRequestsListView));
    EXPECT_EQ(frame.windowTitle(), "Brackenfold - localhost");
    EXPECT_TRUE(frame.Action(cmd::kDisconnect)->isEnabled());

    // A second engine through File > Connect: the dialog offers the newest saved server.
    SaveServer("127.0.0.1", second->Port());
    ModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* dialog = dynamic_cast<CEngineLoginDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->ServerBox()->currentText(), "127.0.0.1");
        dialog->accept();
    });
    frame.Action(cmd::kConnect)->trigger();
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(frame) == 2; }));
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 0).data().toString(), "127.0.0.1");
    EXPECT_EQ(ChildNames(model.index(1, 0)), items);
    EXPECT_EQ(tree.CurrentConnection()->ServerName(), "127.0.0.1");
    EXPECT_EQ(frame.windowTitle(), "Brackenfold - 127.0.0.1");
    // File lists the engines logged in to, newest first, before Exit.
    QMenu* file = qobject_cast<QMenu*>(frame.Action(cmd::kExit)->parent());
    ASSERT_NE(file, nullptr);
    std::vector<std::string> entries;
    for (QAction* action : file->actions())
        if (action->text().startsWith('&') && action->text().at(1).isDigit())
            entries.push_back(action->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"&1 127.0.0.1", "&2 localhost"}));

    // The Servers node's context menu: its commands go to the right pane.
    std::vector<int32_t> paneCommands;
    QObject::connect(&tree, &CServerTreeView::paneCommand,
                     [&](int32_t command) { paneCommands.push_back(command); });
    std::vector<std::string> menuTexts;
    QTimer popupWatch;
    QObject::connect(&popupWatch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions())
            menuTexts.push_back(action->text().toStdString());
        // Chosen as a user chooses: highlighted, then Return.
        menu->setActiveAction(menu->actions().front());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &enter);
    });
    popupWatch.start(10);
    tree.setCurrentIndex(model.index(1, 0, engine));
    tree.setFocus();
    tree.ShowContextMenuForSelection();
    popupWatch.stop();
    ASSERT_EQ(menuTexts.size(), 12u);
    EXPECT_EQ(menuTexts.front(), "New &WWW (HTTP) Proxy Server...");
    EXPECT_EQ(paneCommands, std::vector<int32_t>{1058});

    // A web address dragged from a browser: taken by a node whose item takes sites, not by others.
    tree.expandAll();
    QModelIndex banned = FindRow(model, "Banned Sites");
    QModelIndex monitor = model.index(0, 0, engine);
    ASSERT_TRUE(banned.isValid());
    std::vector<std::string> droppedOn, droppedUrls;
    QObject::connect(
        &tree, &CServerTreeView::sitesDropped,
        [&](CDVMachineItem* item, const std::vector<std::string>&, const std::vector<std::string>& urls) {
            droppedOn.push_back(item->Name());
            droppedUrls = urls;
        });
    auto drag = [&](const QModelIndex& node) {
        QMimeData data;
        data.setText("https://ads.example/");
        QPointF at = tree.visualRect(node).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &move);
        bool taken = move.isAccepted();
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &drop);
        return taken;
    };
    // The frame hands a drop to the item, whose record, accepted by its editing step, goes to the engine.
    std::vector<std::string> edited;
    frame.SetRecordEditor([&](CDVMachineItem& item, CDVObject&) {
        edited.push_back(item.Name());
        return true;
    });
    // Listed first: the site list takes the engine's site notices once it has its sites.
    model.ItemAt(banned)->Refresh();
    EXPECT_FALSE(drag(monitor));
    EXPECT_TRUE(drag(banned));
    EXPECT_TRUE(WaitFor([&] { return !droppedOn.empty(); }));
    EXPECT_EQ(droppedOn, std::vector<std::string>{"Banned Sites"});
    EXPECT_EQ(droppedUrls, std::vector<std::string>{"https://ads.example/"});
    EXPECT_EQ(tree.currentIndex(), banned);
    EXPECT_EQ(edited, std::vector<std::string>{"Banned Sites"});
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& record : model.ItemAt(banned)->Records())
            if (static_cast<const CSite&>(*record).m_address == "https://ads.example/") return true;
        return false;
    }));

    tree.setCurrentIndex(model.index(1, 0, engine));
    tree.scrollToTop();
    const char* shot = std::getenv("BFTREVALLO_SHOT");
    QString path = shot ? QString(shot) : QString("BFTrevallo-main.png");
    QImage picture = frame.grab().toImage();
    ASSERT_TRUE(picture.save(path)) << path.toStdString();
    std::cout << "main window picture: " << path.toStdString() << "\n";
    EXPECT_EQ(QImage(path).size(), frame.size());

    // The second engine stops: its node goes with the closing text, the first stays.
    driver.Then(ModalDriver::CloseBox);
    second.reset();
    ASSERT_TRUE(WaitFor([&] { return model.rowCount() == 1 && driver.Done(); }))
        << model.rowCount() << " nodes, " << driver.BoxTexts().size() << " boxes";
    EXPECT_EQ(driver.BoxTexts(),
              std::vector<std::string>{"Connection with Brackenfold engine has been closed."});
    EXPECT_EQ(model.index(0, 0).data().toString(), "localhost");
    EXPECT_EQ(LoggedIn(frame), 1u);
}

// Sets the engine's login through a connection of its own and waits until the engine has it.
void SetEngineLogin(int port, const std::string& userId, const std::string& password) {
    CTrevalloDoc document;
    CServerConnection admin(&document, {"localhost", port, "", ""}, "", trevallo::ProgramVersion());
    admin.Open();
    ASSERT_TRUE(WaitFor([&] { return admin.GetState() == CServerConnection::State::kLoggedIn; }));
    bool answered = false;
    QObject::connect(&document, &CTrevalloDoc::updated,
                     [&](int32_t hint, const CUpdateHint&) { answered |= hint == HINT_LOGIN_SETTING; });
    admin.SetSettingText(41, "UserID", userId);
    admin.SetSettingText(41, "Password", ScramblePassword(CServerConnection::kLoginKey, password));
    admin.RequestSetting(40, false, "Password");
    ASSERT_TRUE(WaitFor([&] { return answered; }));
}

TEST(MainWindowTest, RefusedLoginSaysSoAndAsksAgain) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    SetEngineLogin(engine.Port(), "admin", "secret");
    // A stored user ID without a password: the start shows the dialog instead of connecting.
    SaveServer("localhost", engine.Port(), "admin");
    // The node to select after the login ("-ipmasks" stores IP Ranges).
    trevallo::Section("View").SetInt("LastSelected", 37);

    auto typePassword = [](const char* password) {
        return [password](QWidget* modal) {
            auto* dialog = dynamic_cast<CEngineLoginDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->UserBox()->text(), "admin");
            dialog->PasswordBox()->setText(password);
            dialog->accept();
        };
    };
    ModalDriver driver;
    driver.Then(typePassword("wrong"));
    driver.Then(ModalDriver::CloseBox);
    driver.Then(typePassword("wrong again"));
    driver.Then(ModalDriver::CloseBox);
    driver.Then(typePassword("secret"));

    CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
    CTrevalloDoc document;
    CMainFrame frame(app, document);
    frame.Start();
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(frame) == 1; }));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(driver.BoxTexts(), (std::vector<std::string>{"Invalid login.  Please try again.",
                                                           "Invalid login.  Please try again."}));
    EXPECT_EQ(frame.Tree()->Model().rowCount(), 1);
    ASSERT_NE(frame.Tree()->SelectedItem(), nullptr);
    EXPECT_EQ(frame.Tree()->SelectedItem()->Name(), "IP Ranges");
    EXPECT_TRUE(frame.Tree()->isExpanded(frame.Tree()->currentIndex().parent()));
}

// What the real engine does not send: another version, and messages for a box.
TEST(MainWindowTest, VersionMismatchAndEngineMessages) {
    TempRoot root;
    FakeEngine fake;
    SaveServer("localhost", fake.Port());
    ModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* box = dynamic_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->done(QMessageBox::Ok);
    });
    // Then the login dialog again, which is cancelled.
    driver.Then([](QWidget* modal) {
        ASSERT_NE(dynamic_cast<CEngineLoginDlg*>(modal), nullptr);
        static_cast<QDialog*>(modal)->reject();
    });

    CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
    CTrevalloDoc document;
    CMainFrame frame(app, document);
    frame.Start();
    ASSERT_TRUE(WaitFor([&] { return fake.Texts().size() >= 3; }));
    EXPECT_EQ(fake.Texts()[0], "42 ");
    fake.SendText("58 48 + Disk full");
    fake.SendText("36 1 + 1 4.1.0.5+12345");
    ASSERT_TRUE(WaitFor([&] { return driver.Done() && frame.Connections().Connections().empty(); }));
    ASSERT_EQ(driver.BoxTexts().size(), 1u);
    const std::string& mismatch = driver.BoxTexts()[0];
    EXPECT_NE(mismatch.find("version numbers do not match"), std::string::npos) << mismatch;
    EXPECT_NE(mismatch.find("Brackenfold Engine: 4.1.0\n"), std::string::npos) << mismatch;
    // The engine's message box does not hold the program up: the login reply was handled while it
    // stayed open.
    QMessageBox* engineBox = nullptr;
    for (QMessageBox* box : frame.findChildren<QMessageBox*>())
        if (box->isVisible() && box->text() == "Disk full") engineBox = box;
    ASSERT_NE(engineBox, nullptr);
    EXPECT_EQ(engineBox->icon(), QMessageBox::Warning);
    EXPECT_EQ(frame.Tree()->Model().rowCount(), 0);
}

// Quitting while a login is awaited takes the server the dialog added off the list again, and only
// such a server.
TEST(MainWindowTest, AbandonedLoginForgetsOnlyTheServerItAdded) {
    for (bool known : {false, true}) {
        SCOPED_TRACE(known ? "known server" : "new server");
        TempRoot root;
        // A peer that takes the connection and never answers the login, on a port the dialog accepts.
        QTcpServer silent;
        int port = 0;
        for (int attempt = 0; attempt < 20 && !port; ++attempt) {
            int candidate = test::FreePortRun(1);
            if (silent.listen(QHostAddress::LocalHost, static_cast<quint16>(candidate))) port = candidate;
        }
        ASSERT_NE(port, 0);
        ASSERT_LE(port, CEngineLoginDlg::kMaxPort);
        QTcpSocket* peer = nullptr;
        QObject::connect(&silent, &QTcpServer::newConnection, [&] { peer = silent.nextPendingConnection(); });
        SaveServer("localhost", 913);
        if (known) SaveServer("127.0.0.1", port);
        trevallo::Section("Setup").SetInt("When Starting", 1);
        ModalDriver driver;
        driver.Then([port](QWidget* modal) {
            auto* dialog = dynamic_cast<CEngineLoginDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->ServerBox()->setEditText("127.0.0.1");
            dialog->PortBox()->setText(QString::number(port));
            dialog->accept();
        });
        {
            CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
            CTrevalloDoc document;
            CMainFrame frame(app, document);
            frame.Start();
            ASSERT_TRUE(WaitFor([&] { return peer && peer->bytesAvailable() > 0; }));
            EXPECT_TRUE(driver.Done());
            EXPECT_TRUE(frame.Connections().IsFilling());
        }
        CServerList list = CServerList::Load();
        std::vector<std::string> names;
        for (const CServerEntry& e : list.Entries())
            names.push_back(e.name);
        const std::vector<std::string> expected = known ? std::vector<std::string>{"localhost", "127.0.0.1"}
                                                        : std::vector<std::string>{"localhost"};
        EXPECT_EQ(names, expected);
    }
}

TEST(MainWindowTest, AnEngineThatDoesNotAnswerLeavesNoNode) {
    TempRoot root;
    SaveServer("localhost", test::FreePortRun(1));
    ModalDriver driver;
    driver.Then(ModalDriver::CloseBox);
    CTrevalloApp app("/opt/quobrel/BFTrevallo", "");
    CTrevalloDoc document;
    CMainFrame frame(app, document);
    frame.Start();
    ASSERT_TRUE(WaitFor([&] { return driver.Done() && frame.Connections().Connections().empty(); }));
    EXPECT_EQ(driver.BoxTexts(), std::vector<std::string>{"Unable to connect to the Brackenfold engine."});
    EXPECT_EQ(frame.Tree()->Model().rowCount(), 0);
    EXPECT_EQ(frame.windowTitle(), "Brackenfold - Not Connected");
    EXPECT_FALSE(frame.Action(cmd::kDisconnect)->isEnabled());
}

}  // namespace
