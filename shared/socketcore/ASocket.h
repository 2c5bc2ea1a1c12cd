// The asynchronous socket core under every socket of the engines.
//
// Sockets are non-blocking. Their events reach the notification window ("Socket Notification
// Sink") of the thread that made the handle as message 0x373 (wParam: the notice key, lParam: the
// event in the low word, its error in the high word) and are dispatched there to the virtual
// handlers. Events follow the one-shot rules of the Windows model:
// - FD_READ comes once, then not again until the socket is read (Receive or ReceiveFrom; a peek
//   counts); a read that leaves data behind brings the next FD_READ.
// - FD_WRITE comes once when a connect completes or an accepted/attached socket is selected, then
//   only after a send failed with WSAEWOULDBLOCK (or sent only part: Linux cuts sends short where
//   Windows would block) and room came back.
// - FD_ACCEPT comes once, then not again until Accept is called.
// - FD_CONNECT comes once, with the connect's error (only for a connect that did not complete at
//   once).
// - FD_CLOSE comes once, and only when no unread data is left: a peer that closes with data in
//   flight gives FD_READ first; FD_CLOSE follows when the reading has drained the socket.
// - AsyncSelect re-enables every selected event whose condition holds (FD_CLOSE excepted once
//   delivered). FD_OOB is never reported: urgent data stays out of band.
//
// Linux reuses a closed descriptor's number at once, so every handle gets a generation when it is
// opened: the notice key is the handle in the low 32 bits and the generation above it
// (SocketOfNotice gives the handle). A notice for a closed handle therefore never
// reaches the socket that now has its number.
//
// Threads: a socket belongs to the thread that made its handle (Create, Attach or the Accept that
// filled it). Send, Accept on a listener and Close may also come from other threads; a per-socket
// lock keeps a close from letting a send reach a reused descriptor number. An accepted handle is
// known before any notice for it can exist, so no stand-in entry is needed while Accept runs.
//
// Liveness: every object is registered from its constructor to its destructor under a unique
// 64-bit serial. IsSocketAlive(pointer) answers for the pointer alone; code that keeps a pointer
// across calls that may delete the object (or checks it from another thread) should keep the
// serial too (CSocketRef) so that a new object at the same address is not taken for the old one.
// A positive answer is a snapshot: the caller must still keep the object from being deleted.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/RuntimeClass.h"
#include "platform/Types.h"
#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketWatch.h"

using SOCKET = int32_t;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = 0x3F;

constexpr UINT WM_SOCKET_NOTIFY = 0x0373;

constexpr LPARAM WSAMAKESELECTREPLY(int event, int error) {
    return static_cast<LPARAM>((static_cast<uint32_t>(error & 0xFFFF) << 16) | (event & 0xFFFF));
}
constexpr int WSAGETSELECTEVENT(LPARAM lParam) {
    return static_cast<int>(lParam & 0xFFFF);
}
constexpr int WSAGETSELECTERROR(LPARAM lParam) {
    return static_cast<int>((lParam >> 16) & 0xFFFF);
}
constexpr SOCKET SocketOfNotice(WPARAM key) {
    return static_cast<SOCKET>(static_cast<uint32_t>(key));
}

class CSocketSink;

class CASocket : public CObject {
    DECLARE_DYNAMIC(CASocket)

  public:
    CASocket();
    ~CASocket() override;
    CASocket(const CASocket&) = delete;
    CASocket& operator=(const CASocket&) = delete;

    // Nothing to start on Linux; kept so that start-up keeps its failure path. Always TRUE.
    static BOOL SocketInit();

    // socket(AF_INET, type) and bind to the dotted address (or any) and port; stream sockets get
    // SO_REUSEADDR so a listener can come back at once after a restart.
    BOOL Create(UINT port = 0, int type = SOCK_STREAM, long events = FD_ALL_EVENTS,
                const char* address = nullptr);
    BOOL Socket(int type = SOCK_STREAM, long events = FD_ALL_EVENTS, int protocol = 0, int family = AF_INET);
    // Takes over an open handle (made non-blocking) and selects the events.
    BOOL Attach(SOCKET handle, long events = FD_ALL_EVENTS);
    // The same for a stream that accept4 made non-blocking, with the peer it gave: what Attach
    // would ask the system is known already.
    BOOL AttachAccepted(SOCKET handle, const sockaddr_in& peer, long events = FD_ALL_EVENTS);
    BOOL AsyncSelect(long events = FD_ALL_EVENTS);
    // The backlog is raised to the system's largest (net.core.somaxconn).
    BOOL Listen(int backlog = 5);
    BOOL Connect(const char* host, UINT port);
    BOOL ShutDown(int how);
    // FIONREAD only: the bytes waiting to be read.
    BOOL IOCtl(long command, DWORD* argument);
    BOOL SetSockOpt(int option, const void* value, socklen_t length, int level = SOL_SOCKET);
    int SendTo(const void* data, int length, UINT port, const char* host = nullptr, int flags = 0);
    int ReceiveFrom(void* buffer, int length, std::string& address, UINT& port, int flags = 0);
    BOOL GetPeerName(std::string& address, UINT& port);
    BOOL GetSockName(std::string& address, UINT& port);

    // The new socket is selected for the events selected on this one, on the calling thread.
    virtual BOOL Accept(CASocket& connected, sockaddr* address = nullptr, socklen_t* length = nullptr);
    virtual void Close();
    virtual int Receive(void* buffer, int length, int flags = 0);
    virtual int Send(const void* data, int length, int flags = 0);
    virtual void OnReceive(int error) {}
    virtual void OnSend(int error) {}
    virtual void OnOutOfBandData(int error) {}
    virtual void OnAccept(int error) {}
    virtual void OnConnect(int error) {}
    virtual void OnClose(int error) {}
    // Before the handlers: a socket in a state of its own (a TLS handshake) takes the notice
    // itself; true when it did.
    virtual bool PreNotice(int event, int error) { return false; }
    virtual int ReceiveFromHelper(void* buffer, int length, sockaddr* address, socklen_t* addressLength,
                                  int flags);
    virtual int SendToHelper(const void* data, int length, const sockaddr* address, socklen_t addressLength,
                             int flags);
    virtual BOOL ConnectHelper(const sockaddr* address, socklen_t addressLength);

    // The key that this socket's notices carry (0 without a handle).
    WPARAM GetNoticeKey() const;
    uint64_t GetSerial() const { return m_serial; }

    static bool IsSocketAlive(const CASocket* socket);
    static bool IsSocketAlive(const CASocket* socket, uint64_t serial);
    static size_t GetSocketCount();

    // The socket of a handle in the calling thread's handle map.
    static CASocket* LookupSocketHandle(SOCKET handle);
    // True when a notice with this key would be handled (message filters swallow the rest).
    static bool IsKnownNotice(WPARAM key);
    // The calling thread's notification window, 0 when it has none.
    static HWND GetNotificationWindow();

    std::atomic<SOCKET> m_hSocket{INVALID_SOCKET};

  protected:
    // Posts a notice for this socket to its notification window; false when that is gone.
    bool PostNotice(int event, int error = 0);
    // Closes the handle: no more notices, not even those already on their way.
    void CloseHandle();
    // For reads and sends made on the handle past Receive and Send (splice): the socket was read,
    // to its end for now when `drained` (for a listener: accepted from); a send found no room (FD_WRITE
    // follows when room comes).
    void NoteReadOutside(bool drained);
    void NoteWriteBlocked();
    // No notices any more, and this thread's loop stops watching the handle: other threads watch it
    // (a listener whose clients several threads accept).
    void StopWatching();
    // This stream reads on every FD_READ until it would block or meets the end (a read of 0),
    // unless it stops reading for the moment: its FD_READ may then find only the end, and comes
    // without the kernel being asked first. FD_CLOSE still follows once the end has been read.
    void FindEndByReading();
    // The peer's clean end has been seen: once the socket is read empty, nothing more comes.
    bool HasPeerEnded() const;

  private:
    friend class CSocketSink;

    // An FD_READ or FD_ACCEPT notice is being taken: false when it no longer holds; `unchecked`
    // when NoticeHandled must follow its handler.
    bool TakeNotice(int event, bool& unchecked);
    void NoticeHandled();
    bool OpenHandle(SOCKET handle, CSocketWatch::Role role, long events);
    BOOL NameOf(int (*query)(int, sockaddr*, socklen_t*), std::string& address, UINT& port);

    const uint64_t m_serial;
    // Guards the handle against a close from another thread while it is used (sends from worker
    // threads, CloseAll at shutdown).
    mutable std::mutex m_handleLock;
    std::unique_ptr<CSocketWatch> m_watch;
    bool m_endByReading = false;
    sockaddr_in m_peer{};  // a connected stream's peer once known (sin_family 0 until then)
};

// A socket pointer with the serial it had when taken: Get() is null once that object is gone,
// even when a new one lives at the same address.
template <class T>
class CSocketRef {
  public:
    CSocketRef() = default;
    CSocketRef(T* socket) : m_socket(socket), m_serial(socket ? socket->GetSerial() : 0) {}
    T* Get() const { return m_socket && CASocket::IsSocketAlive(m_socket, m_serial) ? m_socket : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }

  private:
    T* m_socket = nullptr;
    uint64_t m_serial = 0;
};
