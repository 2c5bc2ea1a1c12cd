// One proxied client: its client-side and server-side sockets, the bytes moved each way and the
// active-connection record that configuration programs are shown. It lives on its worker's loop and
// is touched only there. Bytes are counted here as they move and booked to the connection's user at
// most once a second (the worker looks in after each event and keeps a deadline for it) and at the end.
//
// Each direction ends on its own: a clean close from one side is passed on to the other side (after
// what is still queued for it) as the end of its sending, and the connection is finished once both
// directions have ended. An error ends the connection 1000 ms later.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shared/records/DVObject.h"
#include "shared/records/HttpHeader.h"

class CProxyService;
class CProxyConnectionThread;
class CProxyClientSocket;
class CProxyServerSocket;
class CProxySocket;

class CProxyConnection : public CDVObject {
    DECLARE_SERIAL(CProxyConnection)
  public:
    static constexpr uint32_t kSchema = 1;
    static constexpr DWORD kEndDelayMs = 1000;
    static constexpr DWORD kBookEveryMs = 1000;

    CProxyConnection() = default;
    // Takes the worker's service; makes both sockets through the service.
    CProxyConnection(CProxyConnectionThread* thread, CProxyService* service);
    // Writes the closing log record, then deletes the sockets.
    ~CProxyConnection() override;

    void Serialize(CArchive& ar) override;

    CHttpHeader& GetHeader() { return m_header; }
    const CHttpHeader& GetHeader() const { return m_header; }
    CProxyService* GetService() const { return m_service; }
    CProxyConnectionThread* GetThread() const { return m_thread; }
    CProxyClientSocket* GetClientSocket() const { return m_client.get(); }
    CProxyServerSocket* GetServerSocket() const { return m_server.get(); }
    // The other side of a socket of this connection; null when there is none.
    CProxySocket* PeerOf(const CProxySocket* socket) const;

    // Each sets the counter and its copy in the record and stamps the side's tick; Add also keeps
    // the bytes for the user's next booking (none while the connection has no user).
    void SetBytesToServer(uint32_t n);
    void SetBytesFromServer(uint32_t n);
    void SetBytesToClient(uint32_t n);
    void SetBytesFromClient(uint32_t n);
    void AddBytesToServer(uint32_t n);
    void AddBytesFromServer(uint32_t n);
    void AddBytesToClient(uint32_t n);
    void AddBytesFromClient(uint32_t n);

    // A fresh server socket in place of the old one, which goes once the running handler returned.
    CProxyServerSocket* RenewServerSocket();
    // Sends through the server socket, making a new one when the old one is gone; while its
    // connect is under way the bytes wait for it.
    int SendToServer(const char* data, int length);
    int SendToClient(const char* data, int length, bool firstData);

    // Without traffic in either direction for the connection's own time-out, or else the service's
    // when its idle time-out is on.
    bool IsTimedOut(DWORD now) const;
    // When IsTimedOut turns true at the earliest; false when no time-out applies.
    bool GetIdleDeadline(DWORD& deadline) const;
    // Books the bytes kept for the user when a second has passed since the last booking.
    void BookIfDue(DWORD now);
    // When BookIfDue will book; false when nothing waits.
    bool GetBookingDeadline(DWORD& deadline) const;
    // Both directions have ended (or the sides that could carry them are gone).
    bool IsFinished() const;
    // Ends the TLS handshakes of either side that reached their limit.
    void EndLateTlsHandshakes(DWORD now);
    // The earliest limit of a running TLS handshake; false when none runs.
    bool GetTlsDeadline(DWORD& deadline) const;
    // The connection ends at the tick `now` + kEndDelayMs (an error or a failed connect).
    void SetEndDeadline();
    // Closes and deletes both sockets; on the worker's loop, at the top of the loop.
    void CloseSockets();
    // What a socket's close-and-delete leads to: the worker closes the connection.
    void RequestClose();
    void LogConnection();
    // The active-connection record is complete: it takes the user, and the request goes to the
    // user's audit and the service's log (event 4).
    void OnConnectionOpened();
    // Sends a notice of the active request's progress that was held back, once its time came.
    virtual void NoticeIfDue(DWORD now) {}
    // When NoticeIfDue will send; false when nothing is held.
    virtual bool GetNoticeDeadline(DWORD& deadline) const { return false; }
    // A program began watching: the active request, when there is one, is announced to it.
    void AnnounceAgain();
    // The record changed: configuration programs that watch requests are shown it again.
    void UpdateActiveConnection();
    // The idle time-out came. True when the connection answered it and goes on: a request that
    // waits on a silent server gets its answer rather than a dropped connection.
    virtual bool AnswerIdleTimeOut() { return false; }
    // A name the connection waited for (m_requestHeld) was resolved ahead; the client side goes on.
    virtual void OnNameResolved();
    // A configuration program cancelled the request. True when the connection ends its client side
    // alone and goes on for others; false and the worker closes it.
    virtual bool CancelForOthers() { return false; }
    // The user the bytes are booked to; the client list may set it from another thread.
    std::string GetUserName() const;
    void SetUserName(const std::string& name);

    int32_t m_attaching = 1;
    // The connection works without an accepted client socket (UDP mapping).
    int32_t m_noClientExpected = 0;
    int32_t m_closing = 0;
    std::array<int32_t, 4> m_serviceWords{};
    int32_t m_ownIdleTimeOut = 0;  // ms; 0 = none
    DWORD m_endDeadline = 0;       // 0 = none
    std::string m_secondText;
    int32_t m_serviceWord = 0;
    int32_t m_serverConnected = 0;
    uint32_t m_number = 0;
    DWORD m_startTick = 0;
    std::string m_serverText;
    std::string m_clientAddress;
    uint32_t m_bytesToServer = 0, m_bytesFromServer = 0;
    DWORD m_lastSendToServer = 0, m_lastReceiveFromServer = 0;
    uint32_t m_bytesToClient = 0, m_bytesFromClient = 0;
    DWORD m_lastSendToClient = 0, m_lastReceiveFromClient = 0;
    bool m_clientNoted = false;
    // A request waits for something besides its sockets (a name being resolved): not finished yet.
    bool m_requestHeld = false;
    bool m_announced = false;

  private:
    // Tells the watching programs of the active request (nothing while none watches).
    void Announce();
    // The user's audit or the service's log may take a line of `event` (there is a service).
    bool TakesLogLine(const std::string& user, int32_t event) const;
    static void Stamp(uint32_t& counter, DWORD& tick, uint32_t value);
    // Keeps bytes for the user: to client, from client, to server, from server.
    void Keep(size_t direction, uint32_t n);
    void BookKept();

    mutable std::mutex m_userLock;
    std::string m_userName;
    // Set with the name under the lock; read without it per chunk, and to skip the lock while
    // there is no name.
    std::atomic<bool> m_hasUser{false};
    std::array<uint32_t, 4> m_unbooked{};
    bool m_anyUnbooked = false;
    DWORD m_lastBooking = 0;
    CHttpHeader m_header;
    CProxyService* m_service = nullptr;
    CProxyConnectionThread* m_thread = nullptr;
    std::unique_ptr<CProxyClientSocket> m_client;
    std::unique_ptr<CProxyServerSocket> m_server;
};
