// The accepted socket towards the LAN client: admission (access decision, IP masks, forced login,
// the service's user selection), the client list's view of the connection, and the bytes booked to
// and from the client.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/services/ProxySocket.h"
#include "shared/records/ProxiedClient.h"
#include "shared/socketcore/LiveSocketList.h"

class CProxyClientSocket : public CProxySocket, public IProxiedClient {
    DECLARE_DYNAMIC(CProxyClientSocket)
  public:
    CProxyClientSocket(CProxyService* service, CProxyConnection* connection);
    // Tells the client list that the connection is gone.
    ~CProxyClientSocket() override;

    // Once after the accept: admits the client or closes it with WSAECONNREFUSED.
    void OnConnect(int error) override;
    // 0 refuses the client. With `login` set, the engine's forced login refuses a client without a
    // user.
    BOOL CheckAccess(BOOL login);
    int Send(const void* data, int length, int flags = 0) override;
    void OnBytesReceived(int count) override;
    void BookSent(int count) override;

    // The start of a service's OnConnect: true when the accepted client is admitted; otherwise it
    // is closed (with the error, or refused).
    bool Admit(int error, BOOL login);
    // Opens the connection's record in the client list: what it is, where it goes, from whom.
    void OpenRecord(std::string scheme, std::string method, std::string host);

    // A server name not resolved lately is resolved off the loop while the connection holds its
    // request (what the client sends meanwhile waits in the kernel): true then, and OnNameResolved
    // follows. False when the name can be used at once.
    bool HoldForName(const std::string& host);
    // Ends the hold once the name came: false when none was held.
    bool ReleaseNameHold();
    // Posts the notice that a name this connection waits for has been resolved.
    std::function<void()> NameResolvedPoster() const;

    // Event 26 with the string, or with the text (line ends removed), to the service's log.
    void LogError(uint32_t stringId);
    void LogText(std::string text);

    IProxiedClient* AsProxiedClient() override { return this; }

    // IProxiedClient
    std::string GetClientAddress() override;
    bool IsSchedulerRequest() override { return false; }
    bool IsPrefetchRequest() override { return false; }
    bool IsCountedByClientList() override { return m_counted; }
    void SetCountedByClientList() override { m_counted = true; }
    std::string GetUserName() override;
    void SetClientUser(const std::string& name, const std::string& text, bool assumed) override;
    uint32_t GetConnectionNumber() override;
    bool HasService() override { return m_service != nullptr; }
    std::string GetServiceName() override;
    bool UsesSiteRules() override;
    bool IsEventLogged(uint32_t event) override;
    void LogEvent(const std::string& client, uint32_t number, uint32_t event,
                  const std::string& text) override;

  protected:
    // WantsMoreData for a client whose server side is still on its way: while it is, what the client
    // sends next waits in the kernel.
    BOOL WantsMoreDataUnless(bool serverPending);
    // The peer's address as the client is known by; a datagram client has no socket of its own.
    virtual std::string PeerAddressText() { return GetPeerAddress(); }

  private:
    bool m_counted = false;
    CLiveSocketList::Position m_livePosition;
};
