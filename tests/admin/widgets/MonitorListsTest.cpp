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
#include "shared/records/FrameReader.h"
#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/WidgetTestKit.h"

namespace {

using widgettest::WaitFor;

const std::string kEngineKey = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\";

int ProxyPort() {
    return static_cast<int>(registry::GetDword(Hive::Users, kEngineKey + "HTTP\\Setup", "Port").value_or(0));
}

// python3's file server on a free loopback port, serving files of the given sizes.
class Origin {
  public:
    explicit Origin(const std::string& folder, const std::vector<std::pair<std::string, size_t>>& files) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, size] : files)
            std::ofstream(folder + "/" + name, std::ios::binary) << std::string(size, 'x');
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                    QString::fromStdString(folder)});
        WaitFor([this] {
            m_output += m_process.readAll();
            int at = m_output.indexOf(" port ");
            if (at < 0) return false;
            m_port = m_output.mid(at + 6).split(' ').front().toInt();
            return m_port != 0;
        });
    }
    ~Origin() {
        m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_port; }

  private:
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

// curl fetching through the proxy at a limited rate.
std::unique_ptr<QProcess> Download(int proxyPort, int originPort, const std::string& path, const char* rate) {
    auto curl = std::make_unique<QProcess>();
    curl->start("curl", {"-s", "-o", "/dev/null", "--limit-rate", rate, "-x",
                         QString("http://127.0.0.1:%1").arg(proxyPort),
                         QString("http://127.0.0.1:%1%2").arg(originPort).arg(QString::fromStdString(path))});
    return curl;
}

// Passes the program's connection to the engine and keeps the text of every frame the program sends.
class Relay {
  public:
    explicit Relay(int enginePort) : m_enginePort(enginePort) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* program = m_server.nextPendingConnection();
            auto* engine = new QTcpSocket(program);
            engine->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_enginePort));
            QObject::connect(program, &QTcpSocket::readyRead, [this, program, engine] {
                QByteArray bytes = program->readAll();
                m_reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                              [this](std::string_view payload) {
                                  m_texts.emplace_back(std::string(payload).c_str());
                                  return true;
                              });
                engine->write(bytes);
            });
            QObject::connect(engine, &QTcpSocket::readyRead,
                             [program, engine] { program->write(engine->readAll()); });
            QObject::connect(engine, &QTcpSocket::disconnected, program, &QTcpSocket::disconnectFromHost);
        });
    }
    int Port() const { return m_server.serverPort(); }
    size_t Count(const std::string& text) const { return std::count(m_texts.begin(), m_texts.end(), text); }
    const std::vector<std::string>& Texts() const { return m_texts; }

  private:
    int m_enginePort;
    QTcpServer m_server;
    CFrameReader m_reader;
    std::vector<std::string> m_texts;
};

struct Program {
    explicit Program(int port) {
        CServerList::Load().Choose({"localhost", port, "", ""}, false);
        frame.resize(900, 560);
        frame.Start();
    }
    bool LoggedIn() {
        return WaitFor([this] {
            const auto& connections = frame.Tree()->Connections();
            return !connections.empty() && connections[0]->GetState() == CServerConnection::State::kLoggedIn;
        });
    }
    QTreeWidgetItem* Monitor() const { return frame.Tree()->topLevelItem(0)->child(0); }
    template <typename View>
    View* Pane() const {
        return dynamic_cast<View*>(frame.RightPane());
    }
    int Rows() const {
        auto* list = Pane<CItemListView>();
        return list ? list->Model()->rowCount() : -1;
    }
    std::string Cell(int row, int column) const {
        return Pane<CItemListView>()->Model()->index(row, column).data().toString().toStdString();
    }

    CTrevalloApp app{"/opt/quobrel/BFTrevallo", ""};
    CTrevalloDoc document;
    CMainFrame frame{app, document};
};

TEST(MonitorListsTest, ActivityRowsComeAndGoCancelAndCurrentUsers) {
    TempRoot root;
    EngineProcess engine;
    ASSERT_NE(engine.Port(), 0) << engine.Log();
    Origin origin(root.Path() + "/www", {{"big.bin", 8 << 20}, {"small.bin", 192 << 10}});
    ASSERT_NE(origin.Port(), 0);
    Program program(engine.Port());
    ASSERT_TRUE(program.LoggedIn());
    // The first start selects Activity.
    ASSERT_NE(program.Pane<CRequestsListView>(), nullptr);
    auto* activity = dynamic_cast<CDVActivity*>(program.frame.Tree()->SelectedItem());
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->Watching());

    std::vector<std::unique_ptr<QProcess>> big;
    QElapsedTimer started;
    started.start();
    for (int i = 0; i < 2; ++i)
        big.push_back(Download(ProxyPort(), origin.Port(), "/big.bin", "64k"));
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
        EXPECT_NE(bytes.find(" of 8,192KB"), std::string::npos) << bytes;
    }

    // A short one comes, shows, and goes by itself when it is done.
    std::unique_ptr<QProcess> small = Download(ProxyPort(), origin.Port(), "/small.bin", "48k");
    ASSERT_TRUE(WaitFor([&] { return lengthsShown(3); })) << program.Rows() << " rows";
    const char* shot = std::getenv("BFTREVALLO_ACTIVITY_SHOT");
    QString picture = shot ? QString(shot) : QString("BFTrevallo-activity.png");
    ASSERT_TRUE(program.frame.grab().save(picture));
    std::cout << "activity picture: " << picture.toStdString() << "\n";
    ASSERT_TRUE(small->waitForFinished(30000));
    EXPECT_EQ(small->exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 2; })) << program.Rows();

    // Delete on a selected row cancels that download alone: the engine ends it.
    auto* view = program.Pane<CRequestsListView>();
    view->List()->setFocus();
    view->List()->setCurrentIndex(view->Model()->index(0, 0));
    EXPECT_TRUE(program.frame.Action(cmd::kDelete)->isEnabled());
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view->List(), &del);
    ASSERT_TRUE(WaitFor([&] { return program.Rows() == 1; })) << program.Rows();
    ASSERT_TRUE(WaitFor(
        [&] { return big[0]->state() == QProcess::NotRunning || big[1]->state() == QProcess::NotRunning; },
        90000));
    // curl first reads what the engine had sent before it closed, at its limited rate.
    // Long before 8 MiB at 64 KiB/s could have arrived.
    EXPECT_LT(started.elapsed(), 120000);
    EXPECT_TRUE(big[0]->state() == QProcess::Running || big[1]->state() == QProcess::Running);

    // Current Users: Activity stops watching as it goes, and the curl computer shows.
    program.frame.Tree()->setCurrentItem(program.Monitor()->child(2));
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
    ASSERT_TRUE(WaitFor([&] { return relay.Count("123") == 1; }, 60000)) << program.Rows() << " rows\n"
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
