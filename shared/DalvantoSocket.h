// The base of every connected engine socket: a send queue that never loses data on
// WSAEWOULDBLOCK, a wait for that queue that keeps the thread's messages flowing, a receive pass
// that gathers everything readable into large blocks, cached addresses, the engine-socket list
// membership and the error texts.
//
// Sends may come from other threads (the configuration server's pushes): the queues are guarded by
// the socket's send lock, which is never held while a send waits, and the busy flag turns a send
// that arrives while another runs (on any thread, or re-entered through pumped messages) into an
// append to the side queue. Everything else belongs to the socket's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Sync.h"
#include "platform/Time.h"
#include "shared/ASocket.h"
#include "shared/LiveSocketList.h"

class CDalvantoSocket : public CASocket {
    DECLARE_DYNAMIC(CDalvantoSocket)

  public:
    CDalvantoSocket();
    ~CDalvantoSocket() override;

    void Close() override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

    virtual int GetLastError() { return WSAGetLastError(); }
    // Resolves the host through the engine's resolver first.
    virtual BOOL Connect(const char* host, UINT port);
    virtual BOOL IsDatagram() { return FALSE; }
    virtual void CloseAndDelete();
    // shutdown(both directions), then Close.
    virtual void ShutDown();
    using CASocket::ShutDown;
    virtual BOOL IsKeepOpen() { return FALSE; }
    virtual int SendRaw(const void* data, int length, int flags);
    virtual int ReceiveRaw(void* buffer, int size, int flags);
    virtual BOOL WantsMoreData() { return TRUE; }
    virtual void OnReceiveDone() {}
    virtual void OnBytesReceived(int count) {}
    // `data` has a NUL after its last byte and is freed when the call returns.
    virtual void OnReceiveData(char* data, int length) {}

    // Sends or queues the data; returns the length, or -1 for a failed send. `sentNow` gets the
    // bytes that went out at once; `gone` is set when the socket died or its queue did not drain
    // (the data is then dropped).
    int SendData(int* sentNow, bool* gone, const void* data, int length, int flags = 0);
    // Sends the queued buffers in order; returns the bytes sent.
    int FlushSendQueue();
    void MergeSideQueue();
    // Waits, keeping the thread's messages flowing, until fewer than `limit` buffers are queued.
    // Gives up after 60,000 ms without progress (still true), on a socket error that arises
    // during the wait (the thread's last error is cleared first), or when the engine stops;
    // false when the socket is gone or the engine stops. WM_TIMER is dropped meanwhile; WM_QUIT
    // ends the wait and stays pending for the thread's own loop.
    BOOL WaitForSendQueue(int limit);
    void ClearSendQueue();
    size_t GetQueuedBufferCount() const;
    // Set when the queue was emptied by a flush, reset when data is queued.
    CEvent& DrainedEvent() { return m_drained; }

    void Touch();
    CTime GetLastActivity() const { return CTime(m_lastActivity); }
    BOOL GetPeerName(std::string& address, UINT& port);
    std::string GetPeerAddress();
    std::string GetLocalAddress();

    static std::string GetErrorText(int error, BOOL advice) { return GetSocketErrorText(error, advice != 0); }

  protected:
    static constexpr int kReadChunk = 0x4FFF;

  private:
    void QueueLocked(std::deque<std::string>& queue, const void* data, int length);

    std::atomic<int64_t> m_lastActivity;
    CLiveSocketList::Position m_livePosition;
    std::mutex m_addressLock;
    std::string m_peerAddress;
    UINT m_peerPort = 0;
    std::string m_localAddress;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_flushing{false};
    bool m_readPending = false;
    mutable std::recursive_mutex m_sendLock;
    std::unique_ptr<char[]> m_receiveBuffer;
    std::deque<std::string> m_queue;
    size_t m_headSent = 0;  // bytes of the head buffer already sent
    std::deque<std::string> m_sideQueue;
    CEvent m_drained{FALSE, TRUE};
    bool m_receiving = false;
};
