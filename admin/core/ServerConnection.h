// One engine the program is connected to: its TCP connection on Qt's sockets, the framing, the
// login handshake with the version check, the dispatch of every received frame, and the root of
// the engine's item tree. Waits are states: nothing here runs an event loop of its own.
//
// Life: Open() connects; once connected the login (42 user ID, 43 scrambled password, 67) goes out
// and the state is kLoggingIn until the engine's reply (36) gives kLoggedIn, kRefused or
// kVersionMismatch (loginFinished). A failed connect, the engine closing, a broken frame or
// Disconnect() give kClosed (closed, with the text to show, except for Disconnect()).
// Delete a connection with deleteLater() from any handler of its signals or of the hints its
// messages give: the items that sent the hint are still running.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "admin/core/ServerList.h"
#include "shared/records/DVMessage.h"
#include "shared/records/FrameReader.h"
#include "ui/core/Channel.h"

class CDVMachineItem;
class CDVObject;
class CDVUsersAndGroups;
class CTrevalloDoc;

class CServerConnection : public CChannel {
    Q_OBJECT
    Q_MOC_INCLUDE("admin/core/DVMachineItem.h")
  public:
    enum class State { kIdle, kConnecting, kLoggingIn, kLoggedIn, kRefused, kVersionMismatch, kClosed };
    enum class CloseCause { kNone, kConnectFailed, kEngineClosed, kBrokenFrame, kDisconnected };

    // Queued bytes above which the send queue counts as full (sendQueueFull); sends go on being
    // queued, a window may hold back its commands meanwhile.
    static constexpr qint64 kSendQueueLimit = 1 << 20;
    // While frames keep coming, the socket is read at most once in this time.
    static constexpr int kReadPauseMs = 50;
    static constexpr const char* kLoginKey = "HarborlightPines";

    // `server`: the engine's name (shown), port and user ID; `password`: the typed one (plain);
    // `programVersion`: compared with the engine's. The eight top-level items are built at once.
    CServerConnection(CTrevalloDoc* document, const CServerEntry& server, const std::string& password,
                      const std::string& programVersion, QObject* parent = nullptr);
    ~CServerConnection() override;

    // Connects to the host address (the name resolved; the name itself when it does not resolve).
    void Open();
    // Shuts the connection down both ways; the state becomes kClosed (closed is not emitted).
    void Disconnect();

    State GetState() const { return m_state; }
    CloseCause GetCloseCause() const { return m_closeCause; }
    const std::string& ServerName() const { return m_server.name; }
    const std::string& HostAddress() const { return m_hostAddress; }
    int32_t Port() const { return m_server.port; }
    const std::string& EngineVersion() const { return m_engineVersion; }
    bool VersionMatch() const { return m_versionMatch; }
    // The text of string 173 for this engine, or of 172 / 166 / 167 by state and cause.
    QString OutcomeText() const;
    CTrevalloDoc* Document() const { return m_document; }

    // Top-level items: Monitor, Servers, Users and Groups, Filtering, Prefetch, Storage, Scheduler,
    // Administration.
    size_t ItemCount() const { return m_items.size(); }
    CDVMachineItem* GetItem(size_t index) const;
    CDVUsersAndGroups* UsersAndGroups() const { return m_usersAndGroups; }
    // Every item of the tree, depth first, that has the type code; null when none.
    CDVMachineItem* FindItem(int32_t typeCode) const;
    // The first site list to refresh asks for the sites of all four.
    bool SitesNotYetListed() const { return m_sitesNotYetListed; }
    void ClearSitesNotYetListed() { m_sitesNotYetListed = false; }
    // The ad database date: now at construction, then the engine's answer to 67.
    int64_t AdDatabaseDate() const { return m_adDatabaseDate; }
    // After the program set the engine's date (68).
    void SetAdDatabaseDate(int64_t date) { m_adDatabaseDate = date; }

    // Sending, once logged in. When a record's image cannot be written nothing is sent and
    // objectNotSent tells why.
    bool SendText(const std::string& text) override;
    bool SendObject(const CDVObject& record, int32_t code) override;
    bool IsOpen() const override;
    bool IsSendQueueFull() const { return m_sendQueueFull; }

    // A box for message 58 was closed: the next one may be shown.
    void EngineMessageClosed() { m_engineMessageOpen = false; }

    // Handles one received payload as the socket does: codes 36, 49, 58 and 66 here, every other
    // one as hint 100, then to the items, then as received. Public for the tests of the dispatch.
    void DispatchReply(std::string_view payload);

  signals:
    void stateChanged(CServerConnection::State state);
    // The login was answered: kLoggedIn, kRefused or kVersionMismatch.
    void loginFinished(CServerConnection::State state);
    // The connection ended without Disconnect(): `text` is string 166 or 167 to show.
    void closed(CServerConnection::CloseCause cause, const QString& text);
    // 49: bring the program's window to the front.
    void activateWindow();
    // 58: show the text in a box of that style; none comes while one is open (EngineMessageClosed).
    void engineMessage(const QString& text, uint32_t style);
    void sendQueueFull(bool full);
    // An object whose image could not be written was not sent.
    void objectNotSent(const QString& className, const QString& fault);
    // A child was added to `parent` at `row`: the tree follows.
    void itemAdded(CDVMachineItem* parent, int row);
    // The item is about to go, said for it and then for each item below it: nothing may keep a
    // pointer to it, and its records' models are emptied next.
    void itemGoing(CDVMachineItem* item);

  private:
    void BuildItems();
    void SetState(State state);
    void Close(CloseCause cause);
    void OnConnected();
    void OnReadyRead();
    void PauseReadsIfSteady();
    void ResumeReads();
    void OnBytesWritten();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnLoginReply(const CDVMessage& message);
    bool WriteFrame(std::string_view payload);

    CTrevalloDoc* m_document;
    CServerEntry m_server;
    std::string m_password;
    std::string m_programVersion;
    std::string m_hostAddress;
    std::string m_engineVersion;
    bool m_versionMatch = false;
    State m_state = State::kIdle;
    CloseCause m_closeCause = CloseCause::kNone;
    QTcpSocket* m_socket;
    CFrameReader m_reader;
    bool m_reading = false;
    QElapsedTimer m_lastRead;
    QTimer m_readPause;
    bool m_sendQueueFull = false;
    bool m_engineMessageOpen = false;
    bool m_sitesNotYetListed = true;
    int64_t m_adDatabaseDate;
    std::vector<std::unique_ptr<CDVMachineItem>> m_items;
    CDVUsersAndGroups* m_usersAndGroups = nullptr;
};
