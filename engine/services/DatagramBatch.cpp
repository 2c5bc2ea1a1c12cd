#include "engine/services/DatagramBatch.h"

#include <linux/sock_diag.h>

#include <algorithm>
#include <cerrno>

#include "shared/socketcore/ASocket.h"

CDatagramBatch::CDatagramBatch() : m_buffers(new char[kSize * kMaxDatagram]) {}

void CDatagramBatch::Prepare() {
    for (unsigned i = 0; i < kSize; ++i) {
        m_vectors[i] = {m_buffers.get() + static_cast<size_t>(i) * kMaxDatagram, kMaxDatagram};
        m_messages[i] = {};
        m_messages[i].msg_hdr.msg_name = &m_senders[i];
        m_messages[i].msg_hdr.msg_namelen = sizeof m_senders[i];
        m_messages[i].msg_hdr.msg_iov = &m_vectors[i];
        m_messages[i].msg_hdr.msg_iovlen = 1;
    }
}

unsigned CDatagramBatch::Receive(CASocket& socket) {
    Prepare();
    // Only the socket's own thread reads or closes it, so its handle stays while this runs.
    int got = recvmmsg(socket.m_hSocket, m_messages, kSize, MSG_DONTWAIT, nullptr);
    int error = errno;
    // The next notice comes once the socket is read through it: a peek of nothing reads nothing.
    socket.Receive(nullptr, 0, MSG_PEEK);
    errno = error;
    m_count = got > 0 ? static_cast<unsigned>(got) : 0;
    if (m_count == kSize) CheckDrops(socket.m_hSocket);
    Share();
    return m_count;
}

void CDatagramBatch::CheckDrops(int handle) {
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (getsockopt(handle, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 || length <= SK_MEMINFO_DROPS * 4) {
        m_overflowed = false;
        return;
    }
    m_overflowed = memory[SK_MEMINFO_DROPS] != m_drops;
    m_drops = memory[SK_MEMINFO_DROPS];
}

void CDatagramBatch::Share() {
    std::fill_n(m_withinShare, m_count, true);
    if (m_count < kSize) return;
    // Each address's datagrams so far, the addresses in order of their first.
    in_addr_t addresses[kSize];
    unsigned taken[kSize];
    unsigned known = 0;
    for (unsigned i = 0; i < m_count; ++i) {
        in_addr_t address = m_senders[i].sin_addr.s_addr;
        if (std::find(addresses, addresses + known, address) == addresses + known)
            addresses[known++] = address;
    }
    unsigned share = std::max(1u, m_overflowed ? std::min(kMostShare, kSize / known) : kSize / known);
    std::fill_n(taken, known, 0u);
    for (unsigned i = 0; i < m_count; ++i) {
        unsigned at = static_cast<unsigned>(
            std::find(addresses, addresses + known, m_senders[i].sin_addr.s_addr) - addresses);
        m_withinShare[i] = ++taken[at] <= share;
    }
}
