// The base of every connected engine socket: a send queue that never loses data on
// WSAEWOULDBLOCK, a receive pass that gathers everything readable into large blocks, cached
// addresses, the engine-socket list membership and the error texts.
//
// Nothing here waits: a send that finds the socket full queues the rest, and FD_WRITE (OnSend)
// sends the queue on. Flow control belongs to the caller (DrainedEvent, GetQueuedBufferCount).
// Close and the destructor drop what is still queued; CloseAndDelete lets it go out first.
// Sends may also come from other threads: the send lock, held while sending, keeps their order.
// Everything else belongs to the socket's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Sync.h"
#include "platform/Time.h"
#include "shared/socketcore/ASocket.h"
#include "shared/socketcore/LiveSocketList.h"

class IProxiedClient;

class CDalvantoSocket : public CASocket {
    DECLARE_DYNAMIC(CDalvantoSocket)

  public:
    CDalvantoSocket();
    ~CDalvantoSocket() override;

    void Close() override;
    void OnReceive(int error) override;
    // Sends the queue on.
    void OnSend(int error) override;
    void OnClose(int error) override;

    virtual int GetLastError() { return WSAGetLastError(); }
    // Resolves the host through the engine's resolver first.
    virtual BOOL Connect(const char* host, UINT port);
    virtual BOOL IsDatagram() { return FALSE; }
    // Stops reading, lets the queue go out, then shuts down and closes the socket and deletes it
    // once the running handler has returned (a peer that resets the connection ends the wait).
    // The caller gives the socket up: nobody else deletes it.
    virtual void CloseAndDelete();
    // shutdown(both directions), then Close.
    virtual void ShutDown();
    using CASocket::ShutDown;
    virtual int SendRaw(const void* data, int length, int flags);
    virtual int ReceiveRaw(void* buffer, int size, int flags);
    virtual BOOL WantsMoreData() { return TRUE; }
    // Bytes read from the handle and held above it (TLS) that ReceiveRaw has not handed on yet.
    virtual bool HoldsUnreadBytes() { return false; }
    virtual void OnReceiveDone() {}
    virtual void OnBytesReceived(int count) {}
    // `data` has a NUL after its last byte and is freed when the call returns.
    virtual void OnReceiveData(char* data, int length) {}
    // The client side of a proxied connection answers itself; a cross-cast costs a walk of the
    // class tree on every connection.
    virtual IProxiedClient* AsProxiedClient() { return nullptr; }

    // Sends the data, queuing what the socket does not take now (behind anything queued before);
    // returns the length, or -1 for a failed send. `sentNow` gets the bytes that went out at once;
    // `gone` is set when the socket is closed or the engine stops (the data is then dropped).
    int SendData(int* sentNow, bool* gone, const void* data, int length, int flags = 0);
    // Sends the queued buffers in order; returns the bytes sent. A failed send empties the queue.
    int FlushSendQueue();
    void ClearSendQueue();
    size_t GetQueuedBufferCount() const;
    // The bytes of the queued buffers, those partly sent counted whole.
    size_t GetQueuedBytes() const { return m_queuedBytes.load(std::memory_order_acquire); }
    // Set when the queue was emptied by a flush, reset when data is queued.
    CEvent& DrainedEvent() { return m_drained; }

    void Touch();
    BOOL GetPeerName(std::string& address, UINT& port);
    std::string GetPeerAddress();
    std::string GetLocalAddress();

    static std::string GetErrorText(int error, BOOL advice) { return GetSocketErrorText(error, advice != 0); }

  protected:
    static constexpr int kReadChunk = 0x4FFF;

  private:
    void QueueLocked(const void* data, int length);
    void CountLocked() {
        m_queuedCount.store(m_queue.size(), std::memory_order_release);
        if (m_queue.empty()) m_queuedBytes.store(0, std::memory_order_release);
    }
    void SetDrainedLocked(bool drained);
    // Shuts down and closes the socket now, and deletes it once the running handler has returned.
    void FinishLater();

    CLiveSocketList::Position m_livePosition;
    std::mutex m_addressLock;
    std::string m_peerAddress;
    UINT m_peerPort = 0;
    std::string m_localAddress;
    bool m_readPending = false;
    bool m_deleteWhenDrained = false;
    bool m_finishing = false;
    mutable std::recursive_mutex m_sendLock;
    std::unique_ptr<char[]> m_receiveBuffer;
    // A list: nothing allocated while empty, as it is for most sockets all their life.
    std::list<std::string> m_queue;
    size_t m_headSent = 0;  // bytes of the head buffer already sent
    // Both written under the send lock and read without it: the owner asks after the queue on
    // every relay step, and most of the time it is empty.
    std::atomic<size_t> m_queuedCount{0};
    std::atomic<size_t> m_queuedBytes{0};
    std::atomic<bool> m_drainedSet{false};
    CEvent m_drained{FALSE, TRUE};
    bool m_receiving = false;
};
