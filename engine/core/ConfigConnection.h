// One configuration program connected to the engine: cuts its frames, runs the login, and hands
// every request of an authorised connection to the server's code table. Lives on the engine's main
// thread; other threads reach it only through the server, under the server's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "shared/DalvantoSocket.h"
#include "shared/FrameReader.h"

class CConfigListenSocket;

class CConfigConnection : public CDalvantoSocket {
  public:
    explicit CConfigConnection(CConfigListenSocket* owner);
    ~CConfigConnection() override;

    // Prefixes the length and sends (or queues) the frame; nothing once the connection is closing.
    // Any thread; the length, or -1 for a failed send.
    int SendFrame(std::string_view payload);

    void OnSend(int error) override;
    // Called by the server once the connection is accepted: closes it unless the engine-wide
    // IP-mask list admits the peer.
    void OnConnect(int error) override;
    // Closes and deletes the connection.
    void OnClose(int error) override;
    void OnReceiveData(char* data, int length) override;

    bool IsAuthorised() const { return m_authorised; }

  private:
    friend class CConfigListenSocket;

    // What this connection asked to be told; guarded by the server's lock.
    struct Watches {
        bool requests = false;  // active requests: changes and removals
        bool announce = false;  // active requests: new ones (paused and resumed)
        bool clients = false;
        std::string user;  // exact name; empty: nobody
        // Identities of the proxy connections whose requests were announced here.
        std::unordered_set<uint32_t> announced;
    };

    // False when the connection was deleted meanwhile.
    bool Dispatch(std::string_view payload);
    void Login(int32_t code, std::string_view argument);

    CConfigListenSocket* const m_owner;
    CFrameReader m_reader;
    Watches m_watches;
    bool m_authorised = false;
    std::atomic<bool> m_closing{false};
    bool m_nameReceived = false;
    bool m_passwordReceived = false;
    std::string m_loginName;
    std::string m_password;
};
