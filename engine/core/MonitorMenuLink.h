// The link to the monitor program on this computer: the engine connects to the port the program
// listens on, hands it the items of its own menu and runs the one the program's user picks. Lives
// on the engine's main thread; a closed link is made again on the next timer tick.
#pragma once

#include <string>

#include "shared/records/MenuLinkProtocol.h"
#include "shared/socketcore/DalvantoSocket.h"

class CMonitorMenuLink : public CDalvantoSocket {
  public:
    static constexpr int32_t kDefaultPort = 712;

    // Connects at once; a refused connect leaves the link closed.
    CMonitorMenuLink();
    ~CMonitorMenuLink() override;

    bool IsUp() const { return m_connected && !m_closed; }
    bool IsClosed() const { return m_closed; }

    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnReceiveData(char* data, int length) override;

  private:
    // The monitor program's port, from the engine's own current-user settings.
    static UINT ReadPort();
    bool Handle(const MenuLinkRequest& request);
    void SendItems();
    void Send(const std::string& frame);
    void CloseLink();

    CMenuLinkProtocol m_protocol;
    bool m_connected = false;
    bool m_closed = false;
};
