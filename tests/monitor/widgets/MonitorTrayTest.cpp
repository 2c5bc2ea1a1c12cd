// The tray's menu and boxes on the offscreen platform: the engine's texts as plain text, one box at
// a time, the menu built from the composed entries with a client's submenu, activation running the
// default entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMessageBox>
#include <QTcpSocket>
#include <string>

#include "monitor/widgets/MonitorTray.h"
#include "shared/records/FrameReader.h"
#include "tests/platform/TempRoot.h"
#include "tests/ui/QtTestApp.h"
#include "ui/PopupMenuBuilder.h"

namespace {

// Feeds the tray engine messages and a client's records, then checks the boxes and menu that come
// out. Engine messages go straight in through OnEngineMessage, so no engine has to run; the
// client's items travel over a real loopback socket to the listener, so the menu test must run
// events and rebuild the menu before it looks for the submenu. Frame counts the text's closing
// zero byte into each record.
std::string Frame(const std::string& text) {
    return CFrameReader::Frame(std::string_view(text.c_str(), text.size() + 1));
}

}  // namespace

TEST(MonitorTray, EngineBoxesArePlainTextAndOneAtATime) {
    TempRoot root;
    CMonitorApp app(root.Path());
    CMonitorTray tray(app);
    app.OnEngineMessage(CDVMessage(std::string("58 48 <b>Dial failed</b>") + '\0'));
    QPointer<QMessageBox> box = tray.OpenBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "<b>Dial failed</b>");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_FALSE(box->isModal() && box->windowModality() == Qt::ApplicationModal);
    app.OnEngineMessage(CDVMessage(std::string("58 16 Second") + '\0'));
    EXPECT_EQ(tray.OpenBox(), box.data());
    box->done(QMessageBox::Ok);
    // The message that came while a box was open was not queued: once the first is closed, the
    // next box shows Third, not Second.
    app.OnEngineMessage(CDVMessage(std::string("58 16 Third") + '\0'));
    ASSERT_TRUE(tray.OpenBox());
    EXPECT_EQ(tray.OpenBox()->text(), "Third");
}

TEST(MonitorTray, MenuWithAClientSubmenuAndTheDefaultEntry) {
    TempRoot root;
    CMonitorApp app(root.Path());
    ASSERT_TRUE(app.Listener().Open(20712));
    CMonitorTray tray(app);
    tray.RebuildMenu();
    QStringList texts;
    for (QAction* action : tray.Menu().actions())
        if (!action->isSeparator()) texts << action->text();
    // The engine is unreachable (4) and on this computer: everything an unreachable engine allows.
    EXPECT_EQ(texts, QStringList({"&Status...", "&Properties...", "&About...", "C&onnect", "&Disconnect",
                                  "Start Ser&ver", "S&top Server", "&Close"}));
    EXPECT_EQ(tray.Menu().defaultAction()->text(), "&Status...");
    EXPECT_FALSE(tray.Menu().actions()[4]->isEnabled());  // Connect, after the separator

    int32_t requested = 0;
    QObject::connect(&tray, &CMonitorTray::windowRequested, [&](int32_t command) { requested = command; });
    emit tray.Icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(requested, 1043);
    // Cleared first, since the 1043 left by the Trigger activation would otherwise hide whether a
    // Context activation requests anything.
    requested = 0;
    emit tray.Icon().activated(QSystemTrayIcon::Context);
    EXPECT_EQ(requested, 0);

    // A client's complete list becomes a submenu of its name, its ids from 1124.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(app.Listener().Port()));
    // The list opens with the client's name and closes with 5. Of the three items between, the one
    // with 2048 shows up as a separator and the one with 4096 as the default.
    std::string items = Frame("1 Proxy") + Frame("2 0 0 Open") + Frame("2 -1335 2048 ") +
                        Frame("2 1 4096 Status") + Frame("5");
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write(items.data(), static_cast<qint64>(items.size()));
    QDeadlineTimer deadline(10000);
    // The client's buffered bytes go out only while this thread runs its events. The deadline
    // turns a list that never completes into a failed check below instead of a hang.
    while (!(app.Listener().Connections().size() == 1 && app.Listener().Connections()[0]->HasItems()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tray.RebuildMenu();
    QMenu* submenu = nullptr;
    for (QAction* action : tray.Menu().actions())
        if (action->menu()) submenu = action->menu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->title(), "Proxy");
    ASSERT_EQ(submenu->actions().size(), 3);
    EXPECT_EQ(CommandOf(submenu->actions()[0]), 1124);
    EXPECT_TRUE(submenu->actions()[1]->isSeparator());
    // 1125 although it is the third action: the separator takes no id from the run.
    EXPECT_EQ(CommandOf(submenu->actions()[2]), 1125);
    EXPECT_EQ(submenu->defaultAction(), submenu->actions()[2]);
}
