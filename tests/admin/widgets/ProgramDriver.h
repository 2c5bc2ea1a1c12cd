// The configuration program and its peers for the window tests that run against a real engine: a
// python3 origin, curl downloads through the engine's HTTP proxy, a relay that reads what the program
// sends, and the main window logged in to one engine.
#pragma once

#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "admin/core/ServerConnection.h"
#include "admin/core/ServerConnections.h"
#include "admin/core/ServerList.h"
#include "admin/core/ServerTreeModel.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ItemListView.h"
#include "admin/widgets/MainFrame.h"
#include "admin/widgets/ServerTreeView.h"
#include "platform/Registry.h"
#include "shared/records/FrameReader.h"
#include "tests/admin/widgets/WidgetTestKit.h"
#include "ui/core/HelpSeam.h"

namespace widgettest {

inline const std::string kEngineKey = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\";

inline int ProxyPort() {
    return static_cast<int>(registry::GetDword(Hive::Users, kEngineKey + "HTTP\\Setup", "Port").value_or(0));
}

// python3's file server on a free loopback port, serving files of the given sizes. While held, it
// takes requests and answers none.
class Origin {
  public:
    explicit Origin(const std::string& folder, const std::vector<std::pair<std::string, size_t>>& files)
        : m_gate(folder + "/.held") {
        std::filesystem::create_directories(folder);
        for (const auto& [name, size] : files)
            std::ofstream(folder + "/" + name, std::ios::binary) << std::string(size, 'x');
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // http.server's listen queue of 5 would drop the SYNs of many clients at once, and their
        // retries come seconds later.
        m_process.start("python3", {"-u", "-c",
                                    "import functools, http.server as h, os, sys, time\n"
                                    "h.ThreadingHTTPServer.request_queue_size = 256\n"
                                    "class Files(h.SimpleHTTPRequestHandler):\n"
                                    "    def do_GET(self):\n"
                                    "        while os.path.exists(sys.argv[2]): time.sleep(0.02)\n"
                                    "        super().do_GET()\n"
                                    "h.test(functools.partial(Files, directory=sys.argv[1]),\n"
                                    "       h.ThreadingHTTPServer, port=0, bind='127.0.0.1')",
                                    QString::fromStdString(folder), QString::fromStdString(m_gate)});
        WaitFor(
            [this] {
                m_output += m_process.readAll();
                int at = m_output.indexOf(" port ");
                if (at < 0) return false;
                m_port = m_output.mid(at + 6).split(' ').front().toInt();
                return m_port != 0;
            },
            60000);
    }
    ~Origin() {
        m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_port; }
    void Hold() { std::ofstream{m_gate}; }
    void Answer() { std::filesystem::remove(m_gate); }

  private:
    std::string m_gate;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

// The engine's side of the browsers' connections to its HTTP proxy that are still open.
inline int BrowserConnections() {
    QProcess ss;
    ss.start("ss", {"-Htn", "state", "established", QString("( sport = :%1 )").arg(ProxyPort())});
    ss.waitForFinished();
    return static_cast<int>(ss.readAllStandardOutput().count('\n'));
}

// The engine's connections to an origin that are open.
inline int OriginConnections(int originPort) {
    QProcess ss;
    ss.start("ss", {"-Htn", "state", "established", QString("( dport = :%1 )").arg(originPort)});
    ss.waitForFinished();
    return static_cast<int>(ss.readAllStandardOutput().count('\n'));
}

// curl fetching through the proxy at a limited rate.
inline std::unique_ptr<QProcess> Download(int proxyPort, int originPort, const std::string& path,
                                          const char* rate) {
    auto curl = std::make_unique<QProcess>();
    curl->start("curl", {"-s", "-o", "/dev/null", "--limit-rate", rate, "-x",
                         QString("http://127.0.0.1:%1").arg(proxyPort),
                         QString("http://127.0.0.1:%1%2").arg(originPort).arg(QString::fromStdString(path))});
    return curl;
}

// Passes the program's connection to the engine, keeps the text of every frame the program sends
// and counts the engine's frames by code.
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
            QObject::connect(engine, &QTcpSocket::readyRead, [this, program, engine] {
                QByteArray bytes = engine->readAll();
                m_engineReader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                    [this](std::string_view payload) {
                                        ++m_engineCodes[std::atoi(std::string(payload).c_str())];
                                        return true;
                                    });
                program->write(bytes);
            });
            QObject::connect(engine, &QTcpSocket::disconnected, program, &QTcpSocket::disconnectFromHost);
        });
    }
    int Port() const { return m_server.serverPort(); }
    size_t Count(const std::string& text) const { return std::count(m_texts.begin(), m_texts.end(), text); }
    const std::vector<std::string>& Texts() const { return m_texts; }
    size_t EngineCount(int code) const {
        auto found = m_engineCodes.find(code);
        return found == m_engineCodes.end() ? 0 : found->second;
    }

  private:
    int m_enginePort;
    QTcpServer m_server;
    CFrameReader m_reader;
    CFrameReader m_engineReader;
    std::vector<std::string> m_texts;
    std::map<int, size_t> m_engineCodes;
};

struct Program {
    // Its help seam is the program's, as main() makes it.
    explicit Program(int port) {
        CHelpSeam::SetProgram(&app.Help());
        CServerList::Load().Choose({"localhost", port, "", ""}, false);
        frame.resize(900, 560);
        frame.Start();
    }
    bool LoggedIn() {
        return WaitFor([this] {
            const auto& connections = frame.Connections().Connections();
            return !connections.empty() && connections[0]->GetState() == CServerConnection::State::kLoggedIn;
        });
    }
    QModelIndex Monitor() const {
        const CServerTreeModel& model = frame.Tree()->Model();
        return model.index(0, 0, model.index(0, 0));
    }
    // The engine's row of that name.
    QModelIndex Node(const char* name) const { return FindRow(frame.Tree()->Model(), name); }
    void Select(const char* name) const { frame.Tree()->setCurrentIndex(Node(name)); }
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

    ~Program() { CHelpSeam::SetProgram(nullptr); }

    CTrevalloApp app{"/opt/quobrel/BFTrevallo", ""};
    CTrevalloDoc document;
    CMainFrame frame{app, document};
};

// The pictures of a list's context menu, by item text; the menu is closed with Escape.
inline std::map<std::string, QImage> MenuImages(CItemListView& view) {
    std::map<std::string, QImage> images;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                images[action->text().toStdString()] = action->icon().pixmap(16).toImage();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &key);
    });
    watch.start(10);
    view.OnCommand(cmd::kContextMenu);
    return images;
}

}  // namespace widgettest
