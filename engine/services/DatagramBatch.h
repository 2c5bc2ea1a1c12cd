// The datagrams waiting at a datagram listener, read many at a time (recvmmsg) so that each notice
// drains more of a flood, with each sender address's share of the batch. Once a batch comes full
// (more wait: the listener is behind), an address gets at most its share of it, so that a client
// flooding from ever new ports loses its own datagrams here, at little cost, rather than the system
// dropping everyone's when the socket's buffer fills.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <memory>

class CASocket;

class CDatagramBatch {
  public:
    static constexpr unsigned kSize = 64;
    // Of a full batch, the most one sender address gets (less when more addresses share it).
    static constexpr unsigned kMostShare = kSize / 4;

    CDatagramBatch();
    // The datagrams waiting on the socket, at most kSize; 0 when none (or the read failed).
    unsigned Receive(CASocket& socket);
    // Whether the batch took all there was waiting.
    bool Drained() const { return m_count < kSize; }

    const char* Data(unsigned i) const { return m_buffers.get() + static_cast<size_t>(i) * kMaxDatagram; }
    int Length(unsigned i) const { return static_cast<int>(m_messages[i].msg_len); }
    const sockaddr_in& Sender(unsigned i) const { return m_senders[i]; }
    // Within its sender address's share of the batch.
    bool WithinShare(unsigned i) const { return m_withinShare[i]; }

  private:
    static constexpr size_t kMaxDatagram = 65536;
    void Prepare();
    void Share();

    // One buffer for all: the pages that no datagram reached are never backed.
    std::unique_ptr<char[]> m_buffers;
    mmsghdr m_messages[kSize];
    iovec m_vectors[kSize];
    sockaddr_in m_senders[kSize];
    bool m_withinShare[kSize];
    unsigned m_count = 0;
};
