// The Activity and Current Users lists against a real engine: curl downloads at a limited rate
// through the engine's HTTP proxy from a python3 origin show as rows and leave when done; Delete
// cancels one; many at once pause the engine's notices once and resume them when they are gone (seen
// through a relay between the program and the engine). The picture of Activity with rows is written
// to BFTREVALLO_ACTIVITY_SHOT, else BFTrevallo-activity.png in the working folder.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "admin/core/ClientRules.h"
#include "admin/core/MonitorItems.h"
#include "admin/core/RequestRules.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServerList.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/MainFrame.h"
#include "admin/widgets/MonitorListViews.h"
#include "admin/widgets/ServerTreeView.h"
#include "platform/Registry.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/FrameReader.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using namespace widgettest;

TEST(MonitorListsTest, ActivityRowsComeAndGoCancelAndCurrentUsers) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Origin origin(root.Path() + "/www", {{"big.bin", 64 << 20}, {"small.bin", 192 << 10}});
    ASSERT_NE(origin.Port(), 0);
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    // The first start selects Activity.
    ASSERT_NE(program.Pane<CRequestsListView>(), nullptr);
    auto* activity = dynamic_cast<CDVActivity*>(program.frame.Tree()->SelectedItem());
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->Watching());

    // Slow enough to outlast the test under load (64 MiB take over four minutes). The second joins
    // the first one's fetch, held until both asked: the first row owns it.
    origin.Hold();
    std::vector<std::unique_ptr<QProcess>> big;
    big.push_back(Download(ProxyPort(), origin.Port(), "/big.bin", "256k"));
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 1 && OriginConnections(origin.Port()) == 1; }))
        << engine.Log();
    big.push_back(Download(ProxyPort(), origin.Port(), "/big.bin", "256k"));
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 2; })) << engine.Log();
    origin.Answer();
    // Every row reads as a person reads it; the lengths arrive with the answers.
    auto lengthsShown = [&](int rows) {
        if (program.Rows() != rows) return false;
        for (int row = 0; row < rows; ++row)
            if (program.Cell(row, CRequestRules::kBytes).find("% of ") == std::string::npos) return false;
        return true;
    };
    ASSERT_TRUE(WaitFor([&] { return lengthsShown(2); })) << program.Rows() << " rows\n" << engine.Log();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(program.Cell(row, CRequestRules::kCommand), "GET");
        EXPECT_EQ(program.Cell(row, CRequestRules::kType), "http");
        EXPECT_EQ(program.Cell(row, CRequestRules::kRequester), "127.0.0.1");
        EXPECT_EQ(program.Cell(row, CRequestRules::kPath), "/big.bin");
        std::string bytes = program.Cell(row, CRequestRules::kBytes);
        EXPECT_NE(bytes.find(" of 64MB"), std::string::npos) << bytes;
    }
    // The percentages grow as the answers come. The proxy reads on as the sockets' buffers drain,
    // which at this rate takes seconds: each row passes what it shows now.
    auto percent = [&](int row) { return std::atof(program.Cell(row, CRequestRules::kBytes).c_str()); };
    const double before[] = {percent(0), percent(1)};
    ASSERT_TRUE(WaitFor(
        [&] { return program.Rows() == 2 && percent(0) > before[0] && percent(1) > before[1]; }, 60000))
        << program.Cell(0, CRequestRules::kBytes) << "; " << program.Cell(1, CRequestRules::kBytes);

    // A short one comes, shows, and goes by itself when it is done. Its answer fits the sockets'
    // buffers and could come and go between two refreshes of the list: the origin holds it until
    // its row shows.
    origin.Hold();
    std::unique_ptr<QProcess> small = Download(ProxyPort(), origin.Port(), "/small.bin", "48k");
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 3; })) << program.Rows() << " rows\n" << engine.Log();
    const char* shot = std::getenv("BFTREVALLO_ACTIVITY_SHOT");
    QString picture = shot ? QString(shot) : QString("BFTrevallo-activity.png");
    ASSERT_TRUE(program.frame.grab().save(picture));
    std::cout << "activity picture: " << picture.toStdString() << "\n";
    origin.Answer();
    // Already reaped while the list was watched, waitForFinished would say false.
    ASSERT_TRUE(small->state() == QProcess::NotRunning || small->waitForFinished(30000));
    EXPECT_EQ(small->exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 2; })) << program.Rows();

    // Delete on a selected row cancels that download alone, even the one whose fetch the other
    // shares: its origin connection reads on for the other.
    auto* view = program.Pane<CRequestsListView>();
    view->List()->setFocus();
    view->List()->setCurrentIndex(view->Model()->index(0, 0));
    EXPECT_TRUE(program.frame.Action(cmd::kDelete)->isEnabled());
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view->List(), &del);
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 1; })) << program.Rows();
    // The engine closes that browser connection; curl may still read for a while at its limited
    // rate what the socket buffers hold, so the engine's side is what tells.
    ASSERT_TRUE(WaitFor([&] { return BrowserConnections() == 1; }, 30000)) << BrowserConnections();
    EXPECT_EQ(OriginConnections(origin.Port()), 1);
    EXPECT_EQ(big[1]->state(), QProcess::Running);

    // Current Users: Activity stops watching as it goes, and the curl computer shows.
    program.frame.Tree()->setCurrentIndex(program.Monitor().model()->index(2, 0, program.Monitor()));
    EXPECT_FALSE(activity->Watching());
    EXPECT_TRUE(activity->Records().empty());
    ASSERT_NE(program.Pane<CActiveClientsListView>(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return program.Rows() >= 1; }));
    EXPECT_EQ(program.Cell(0, CClientRules::kAddress), "127.0.0.1");
    EXPECT_EQ(program.Cell(0, CClientRules::kUser), "Unknown");
    for (auto& curl : big)
        curl->kill();
    for (auto& curl : big)
        curl->waitForFinished();
}

// A download begun while nobody watched shows when Activity opens, and again when it opens anew.
TEST(MonitorListsTest, ARequestBegunBeforeWatchingShows) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Origin origin(root.Path() + "/www", {{"big.bin", 64 << 20}});
    ASSERT_NE(origin.Port(), 0);
    std::unique_ptr<QProcess> curl = Download(ProxyPort(), origin.Port(), "/big.bin", "1m");
    // Under way once the engine relays it from the origin.
    ASSERT_TRUE(WaitFor([&] { return OriginConnections(origin.Port()) == 1; }, 30000)) << engine.Log();

    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    auto shown = [&] {
        return program.Rows() == 1 && program.Cell(0, CRequestRules::kPath) == "/big.bin" &&
               program.Cell(0, CRequestRules::kBytes).find("% of 64MB") != std::string::npos;
    };
    // The first start selects Activity.
    ASSERT_NE(program.Pane<CRequestsListView>(), nullptr);
    const QPersistentModelIndex activityNode = program.frame.Tree()->currentIndex();
    ASSERT_TRUE(WaitFor(shown)) << program.Rows() << " rows\n" << engine.Log();
    // Current Users stops the watch, and the engine keeps nothing meanwhile.
    program.frame.Tree()->setCurrentIndex(program.Monitor().model()->index(2, 0, program.Monitor()));
    ASSERT_NE(program.Pane<CActiveClientsListView>(), nullptr);
    program.frame.Tree()->setCurrentIndex(activityNode);
    ASSERT_NE(program.Pane<CRequestsListView>(), nullptr);
    ASSERT_TRUE(WaitFor(shown)) << program.Rows() << " rows";
    curl->kill();
    curl->waitForFinished();
}

// A download at full speed moves its bytes in hundreds of reads; its watchers hear of them a few
// times a second and of its end.
TEST(MonitorListsTest, ProgressNoticesComeAFewTimesASecond) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Origin origin(root.Path() + "/www", {{"huge.bin", 48 << 20}, {"probe.bin", 2 << 20}});
    ASSERT_NE(origin.Port(), 0);
    Relay relay(engine.Port());
    Program program(relay.Port());
    ASSERT_TRUE(program.LoggedIn());
    ASSERT_NE(program.Pane<CRequestsListView>(), nullptr);
    // The engine may take the watch after a quick download has gone: a slow one shows it has.
    std::unique_ptr<QProcess> probe = Download(ProxyPort(), origin.Port(), "/probe.bin", "8k");
    ASSERT_TRUE(WaitFor([&] { return relay.EngineCount(CFG_REQUEST_ADDED) == 1; })) << engine.Log();
    probe->kill();
    probe->waitForFinished();
    ASSERT_TRUE(WaitFor([&] { return relay.EngineCount(CFG_REQUEST_REMOVED) == 1; })) << engine.Log();
    const size_t probeNotices = relay.EngineCount(CFG_REQUEST_CHANGED);

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> curl = Download(ProxyPort(), origin.Port(), "/huge.bin", "1G");
    ASSERT_TRUE(curl->waitForFinished(120000));
    double seconds = clock.elapsed() / 1000.0;
    EXPECT_EQ(curl->exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return relay.EngineCount(CFG_REQUEST_REMOVED) == 2; })) << engine.Log();
    // The answer's header, its last byte, and one every quarter second between them.
    size_t notices = relay.EngineCount(CFG_REQUEST_CHANGED) - probeNotices;
    EXPECT_GE(notices, 2u);
    EXPECT_LE(notices, 3 + static_cast<size_t>(seconds * 4)) << seconds << " s";
}

// An origin that sends half its answer in a quick burst of pieces and then nothing for a minute: the
// row shows the whole burst once it settles, not its first piece.
TEST(MonitorListsTest, ARowShowsTheLastCountOfABurst) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    QProcess origin;
    origin.start("python3", {"-u", "-c",
                             "import socket, time\n"
                             "s = socket.socket()\n"
                             "s.bind(('127.0.0.1', 0))\n"
                             "s.listen(1)\n"
                             "print(s.getsockname()[1])\n"
                             "c, _ = s.accept()\n"
                             "c.recv(65536)\n"
                             "c.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 1048576\\r\\n\\r\\n')\n"
                             "for _ in range(8):\n"
                             "    c.sendall(b'x' * 65536)\n"
                             "    time.sleep(0.01)\n"
                             "time.sleep(60)\n"});
    ASSERT_TRUE(origin.waitForReadyRead(20000));
    int originPort = origin.readLine().trimmed().toInt();
    ASSERT_NE(originPort, 0);
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    ASSERT_NE(program.Pane<CRequestsListView>(), nullptr);

    std::unique_ptr<QProcess> curl = Download(ProxyPort(), originPort, "/burst.bin", "1G");
    auto percent = [&] { return std::atof(program.Cell(0, CRequestRules::kBytes).c_str()); };
    EXPECT_TRUE(WaitFor([&] { return program.Rows() == 1 && percent() >= 50.0; }, 15000))
        << program.Rows() << " rows; " << (program.Rows() == 1 ? program.Cell(0, CRequestRules::kBytes) : "");
    curl->kill();
    curl->waitForFinished();
    origin.kill();
    origin.waitForFinished();
}

TEST(MonitorListsTest, ManyRequestsPauseTheNoticesOnceAndResumeThem) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Origin origin(root.Path() + "/www", {{"big.bin", 2 << 20}});
    ASSERT_NE(origin.Port(), 0);
    Relay relay(engine.Port());
    Program program(relay.Port());
    ASSERT_TRUE(program.LoggedIn());
    ASSERT_NE(program.Pane<CRequestsListView>(), nullptr);

    std::vector<std::unique_ptr<QProcess>> downloads;
    for (int i = 0; i < 80; ++i)
        downloads.push_back(Download(ProxyPort(), origin.Port(), "/big.bin", "8k"));
    ASSERT_TRUE(WaitFor([&] { return relay.Count("123") == 1; }, 60000))
        << program.Rows() << " rows, " << relay.EngineCount(CFG_REQUEST_ADDED) << " announced, "
        << BrowserConnections() << " browser connections\n"
        << engine.Log();
    // Paused past 74 rows: the engine announces no more, so the list stops short of 80.
    EXPECT_GE(program.Rows(), 75);
    EXPECT_EQ(relay.Count("122"), 0u);

    for (auto& curl : downloads)
        curl->kill();
    ASSERT_TRUE(WaitFor([&] { return relay.Count("122") == 1; }, 60000)) << program.Rows() << " rows";
    EXPECT_EQ(relay.Count("123"), 1u);
    EXPECT_TRUE(WaitFor([&] { return program.Rows() == 0; }, 30000)) << program.Rows();
    for (auto& curl : downloads)
        curl->waitForFinished();
}

}  // namespace
