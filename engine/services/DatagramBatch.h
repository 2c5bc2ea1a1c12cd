// The datagrams waiting at a datagram listener, read many at a time (recvmmsg) so that each notice
// drains more of a flood, with each sender address's share of the batch. Once a batch comes full
// (more wait: the listener is behind), an address gets its share of it, and at most kMostShare
// once the system dropped datagrams at the socket since the last full batch: a client flooding
// from ever new ports then loses its own datagrams here, at little cost. A burst of one client
// that the buffer holds is taken whole.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class CASocket;

class CDatagramBatch {
  public:
    static constexpr unsigned kSize = 64;
    // Of a full batch after the system dropped datagrams, the most one sender address gets.
    static constexpr unsigned kMostShare = kSize / 4;

    CDatagramBatch();
    // The datagrams waiting on the socket, at most kSize; 0 when none (or the read failed).
    unsigned Receive(CASocket& socket);
    // Whether the batch took all there was waiting.
    bool Drained() const { return m_count < kSize; }
    // Whether the system dropped datagrams at the socket since the last full batch (read only then).
    bool Overflowed() const { return m_overflowed; }

    const char* Data(unsigned i) const { return m_buffers.get() + static_cast<size_t>(i) * kMaxDatagram; }
    int Length(unsigned i) const { return static_cast<int>(m_messages[i].msg_len); }
    const sockaddr_in& Sender(unsigned i) const { return m_senders[i]; }
    // Within its sender address's share of the batch.
    bool WithinShare(unsigned i) const { return m_withinShare[i]; }

  private:
    static constexpr size_t kMaxDatagram = 65536;
    void Prepare();
    // Notes whether the socket's drops grew since the last full batch.
    void CheckDrops(int handle);
    void Share();

    // One buffer for all: the pages that no datagram reached are never backed.
    std::unique_ptr<char[]> m_buffers;
    mmsghdr m_messages[kSize];
    iovec m_vectors[kSize];
    sockaddr_in m_senders[kSize];
    bool m_withinShare[kSize];
    unsigned m_count = 0;
    uint32_t m_drops = 0;
    bool m_overflowed = false;
};
