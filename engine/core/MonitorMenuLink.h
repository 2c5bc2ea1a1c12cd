// The link to the monitor program on this computer: the engine connects to the port the program
// listens on, hands it the items of its own menu and runs the one the program's user picks. Lives
// on the engine's main thread; a closed link is made again on the next timer tick.
//
// A desktop program may not listen below 1024, so a refused connect there tries the port 10000
// higher at once. Any local account could listen there first: on a port of 1024 or more the link is
// kept only when the far end belongs to root, to the engine's own account or to an account named in
// "SpindrelMenuUsers".
#pragma once

#include <functional>
#include <string>

#include "shared/records/MenuLinkProtocol.h"
#include "shared/socketcore/DalvantoSocket.h"

class CMonitorMenuLink : public CDalvantoSocket {
  public:
    static constexpr int32_t kDefaultPort = 712;
    static constexpr UINT kPrivilegedLimit = 1024;
    static constexpr UINT kUnprivilegedShift = 10000;

    // What the link asks of the engine.
    struct Engine {
        std::function<void(const std::string& text)> report;  // an error line for the host
        std::function<void(UINT id)> runCommand;              // a command of the main window's menu
        std::function<bool()> menuReady;                      // the main window is up, past its splash
    };

    // Connects at once; a refused connect leaves the link closed. `menuUsers`: the accounts, besides
    // root and the engine's own, whose monitor program may carry the menu (names separated by blanks).
    explicit CMonitorMenuLink(Engine engine, std::string menuUsers = {});
    ~CMonitorMenuLink() override;

    bool IsUp() const { return m_connected && !m_closed; }
    bool IsClosed() const { return m_closed; }
    UINT Port() const { return m_port; }
    // Whether a monitor program of account `uid` may carry the engine's menu.
    static bool OwnerAllowed(uint32_t uid, const std::string& menuUsers);

    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnReceiveData(char* data, int length) override;

  private:
    // The monitor program's port, from the engine's own current-user settings.
    static UINT ReadPort();
    void Open();
    bool FarEndAllowed();
    bool Handle(const MenuLinkRequest& request);
    void SendItems();
    void Send(const std::string& frame);
    void CloseLink();

    Engine m_engine;
    CMenuLinkProtocol m_protocol;
    std::string m_menuUsers;
    UINT m_port = 0;
    bool m_movedUp = false;
    bool m_connected = false;
    bool m_closed = false;
};
