// What the user tests share: the program's connection through a relay that keeps what it sends,
// curl through the engine's SOCKS service as a user, and a step run from the event loop.
#pragma once

#include <QProcess>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "admin/core/UserItems.h"
#include "admin/core/VersionText.h"
#include "shared/records/UserGroup.h"
#include "tests/admin/widgets/ProgramDriver.h"

namespace widgettest {

using State = CServerConnection::State;

// The program's connection, through a relay that keeps what it sends.
struct Link {
    explicit Link(int enginePort)
        : relay(enginePort),
          connection(&document, CServerEntry{"127.0.0.1", relay.Port(), "", ""}, "",
                     trevallo::ProgramVersion()) {
        QObject::connect(&connection, &CChannel::received,
                         [this](const CDVMessage& message) { ++takenCounts[message.m_code]; });
        connection.Open();
        WaitFor([this] { return connection.GetState() == State::kLoggedIn; });
        Users().Refresh();
    }
    CDVUsers& Users() const { return *connection.UsersAndGroups()->Users(); }
    CDVGroups& Groups() const { return *connection.UsersAndGroups()->Groups(); }
    // Whether the program sent a message with that code.
    bool Sent(int code) const {
        std::string prefix = std::to_string(code) + " ";
        for (const std::string& text : relay.Texts())
            if (text.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Messages of that code the program has taken: the relay counts one before the program reads it.
    size_t Taken(int code) const {
        auto found = takenCounts.find(code);
        return found == takenCounts.end() ? 0 : found->second;
    }
    std::vector<std::string> MembersOf(const std::string& name) const {
        for (const auto& record : Groups().Records())
            if (static_cast<const CUserGroup&>(*record).m_name == name)
                return static_cast<const CUserGroup&>(*record).m_members;
        return {"(no such group)"};
    }

    std::map<int, size_t> takenCounts;  // outlives the connection that counts into it
    Relay relay;
    CTrevalloDoc document;
    CServerConnection connection;
};

// curl through the SOCKS service as that user; its output, or "refused".
inline std::string FetchAs(int socksPort, const std::string& login, int originPort, const char* file) {
    QProcess curl;
    curl.start("curl", {"-sS", "--max-time", "20", "-x",
                        QString("socks5://%1@127.0.0.1:%2").arg(QString::fromStdString(login)).arg(socksPort),
                        QString("http://127.0.0.1:%1/%2").arg(originPort).arg(file)});
    WaitFor([&] { return curl.state() == QProcess::NotRunning; }, 30000);
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) return "refused";
    return curl.readAllStandardOutput().toStdString();
}

// Runs `then` from the event loop: a modal window it opens is then answered by the driver's next
// step, which cannot run while a step of its own is still running.
inline void Later(QWidget* window, std::function<void()> then) {
    QTimer::singleShot(0, window, std::move(then));
}

}  // namespace widgettest
