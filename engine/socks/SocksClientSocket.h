// The LAN client's side of a SOCKS connection: admission, then the negotiation read message by
// message from what has arrived (a message may come in pieces, several may come in one read), then
// the command: CONNECT relays once the server side is connected; BIND listens and relays the first
// caller, with a second reply when it calls; UDP ASSOCIATE relays datagrams while this connection
// lasts. Bytes the client sends behind its request wait until the server side is there and then go
// first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/services/ProxyClientSocket.h"

class CSocksBindSocket;
class CSocksProxy;
class CSocksUdpRelaySocket;
struct Socks4Request;
struct Socks5Request;

class CSocksClientSocket : public CProxyClientSocket {
  public:
    CSocksClientSocket(CProxyService* service, CProxyConnection* connection);
    ~CSocksClientSocket() override;

    // SOCKS 4 replies.
    static constexpr uint8_t kGranted4 = 90, kFailed4 = 91, kRefused4 = 93;
    // SOCKS 5 replies.
    static constexpr uint8_t kSucceeded = 0, kFailure = 1, kNotAllowed = 2, kHostUnreachable = 4,
                             kCommandNotSupported = 7, kAddressTypeNotSupported = 8;

    void OnConnect(int error) override;
    void OnNameResolved() override;
    void OnReceive(int error) override;
    void OnReceiveData(char* data, int length) override;
    BOOL WantsMoreData() override;

    // The server side's connect ended: 0 connected, else the error.
    void OnServerConnected(int error);
    bool IsRelaying() const { return m_phase == Phase::relaying; }
    // The BIND listener has a caller waiting.
    void OnInbound(CSocksBindSocket& listener);

  private:
    enum class Phase { greeting, credentials, request, connecting, binding, associated, relaying, closed };
    enum class Step { taken, needMore, stop };
    // What waits for a name resolved ahead.
    enum class Held { none, connect, bind };

    CSocksProxy& Record() const;
    // Takes the whole messages that have arrived, in order.
    void TakeMessages();
    Step TakeSocks4();
    Step TakeGreeting();
    Step TakeCredentials();
    Step TakeSocks5Request();
    bool CheckSocks4User(const std::string& userId);
    // Resolves the name off the loop, then goes on with the command.
    void ResolveThen(Held command, const std::string& host, uint16_t port);
    // Starts the connect; when it cannot start the failure is answered at once.
    void ConnectServer(const std::string& host, uint16_t port);
    // BIND: the expected caller's address is checked as a destination, the link dialled when the
    // service uses it, then the listener opened on the Internet side's address.
    void Bind(const std::string& host, uint16_t port);
    void Listen();
    void FailBind();
    void Associate(uint16_t clientPort);
    // The server side is there: the client's bytes go to it from now on.
    void StartRelaying();
    void CloseBindListener();
    void CloseRelay();
    // After a wait that ended elsewhere: the messages already there are taken, reading goes on.
    void ReadOn();
    void ShowDestination(const char* protocol, const std::string& host, uint16_t port);
    void ShowStatus(uint32_t stringId);
    void Reply4(uint8_t code, uint16_t port, const std::string& address);
    void Reply5(uint8_t code, const std::string& address, uint16_t port);
    // Answers, then expects a new greeting.
    void Fail5(uint8_t code, uint32_t logStringId);
    // After a failed login or a message that cannot be valid: reads no more, and the connection
    // ends a moment after the replies sent so far have gone.
    void EndAfterReply();

    Phase m_phase = Phase::greeting;
    std::string m_in;
    bool m_socks4 = false;
    uint16_t m_requestedPort = 0;
    std::string m_requestedAddress;  // SOCKS 4's DSTIP, dotted
    // The target while its name is resolved ahead.
    Held m_held = Held::none;
    std::string m_heldHost;
    uint16_t m_heldPort = 0;
    std::unique_ptr<CSocksBindSocket> m_bind;
    std::unique_ptr<CSocksUdpRelaySocket> m_relay;
};
