/*
 * Turns the addresses noted as over their share into a classic BPF program on the listener's
 * socket. NoteOverShare only records an address and its time; Apply ages that list and calls the
 * system only when the resulting set differs from the one attached. Both work on the same vectors
 * without a lock, so the caller must keep them from running at once.
 */
#include "engine/services/DatagramFloodFilter.h"

#include <linux/filter.h>
#include <sys/socket.h>

#include <algorithm>

namespace {
constexpr uint32_t kPass = 0xFFFFFFFF;

sock_filter Statement(uint16_t code, uint32_t k) {
    return BPF_STMT(code, k);
}
sock_filter Jump(uint16_t code, uint32_t k, uint8_t ifTrue, uint8_t ifFalse) {
    return BPF_JUMP(code, k, ifTrue, ifFalse);
}

// Passes every datagram but those of `addresses`, of which it passes one in `passOneIn`.
std::vector<sock_filter> Program(const std::vector<in_addr_t>& addresses, uint32_t passOneIn) {
    std::vector<sock_filter> program;
    // The sender's address, from the IP header.
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_NET_OFF) + 12));
    auto count = static_cast<uint8_t>(addresses.size());
    // A match skips the remaining compares and the pass after them. With three addresses the first
    // jumps 3, from instruction 1 to 5, the random load. The load yields host order, hence ntohl.
    for (uint8_t i = 0; i < count; ++i)
        program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, ntohl(addresses[i]), count - i, 0));
    program.push_back(Statement(BPF_RET | BPF_K, kPass));
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_AD_OFF + SKF_AD_RANDOM)));
    // The mask works only for a power of two: 8 gives 7, and a random number has its low three
    // bits clear one time in eight.
    program.push_back(Statement(BPF_ALU | BPF_AND | BPF_K, passOneIn - 1));
    program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
    program.push_back(Statement(BPF_RET | BPF_K, kPass));
    program.push_back(Statement(BPF_RET | BPF_K, 0));
    return program;
}
}  // namespace

void CDatagramFloodFilter::NoteOverShare(in_addr address, uint64_t now) {
    auto known = std::find_if(m_flooders.begin(), m_flooders.end(),
                              [&](const Flooder& flooder) { return flooder.address == address.s_addr; });
    if (known != m_flooders.end()) {
        known->last = now;
        return;
    }
    // When the list is full a new address is ignored until Apply ages one out.
    if (m_flooders.size() < kMostAddresses) m_flooders.push_back({address.s_addr, now});
}

void CDatagramFloodFilter::Apply(int handle, uint64_t now) {
    if (m_flooders.empty() && m_filtered.empty()) return;
    std::erase_if(m_flooders, [&](const Flooder& flooder) { return now - flooder.last > kQuietMs; });
    std::vector<in_addr_t> wanted;
    for (const Flooder& flooder : m_flooders)
        wanted.push_back(flooder.address);
    // Sorted, so that the same set compares equal in whatever order it was noted.
    std::sort(wanted.begin(), wanted.end());
    if (wanted == m_filtered) return;
    if (wanted.empty()) {
        int unused = 0;  // the system wants an option's value however it is ignored
        if (setsockopt(handle, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused) != 0) return;
    } else {
        std::vector<sock_filter> program = Program(wanted, kPassOneIn);
        sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
        // Without it the flood only costs the others more.
        if (setsockopt(handle, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0) return;
    }
    // Set only after the system accepted the change, so a failed call is tried again at the next
    // Apply.
    m_filtered = std::move(wanted);
}
