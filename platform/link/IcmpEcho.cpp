/*
 * Sends one ICMP echo request and waits until a matching reply or the deadline. Ping takes a fresh
 * socket and a sequence number under the mutex, then works without it, so pings on several threads
 * do not hold each other up while waiting. The socket kind found at first use is remembered; it
 * decides whether the identifier is ours to set and check, and whether IsReply has an IP header to
 * step over.
 */
#include "platform/link/IcmpEcho.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

constexpr size_t kHeader = 8;

// The Internet checksum: big-endian 16-bit words added up, an odd last byte counting as a high
// half. Carries are folded back in, so 0x1fffe becomes 0xffff. htons puts the result in wire
// order, ready to be copied into the packet as it is.
uint16_t Checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length & 1) sum += static_cast<uint32_t>(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

}  // namespace

bool CIcmpEcho::IsReply(const uint8_t* packet, size_t length, bool withIpHeader, int identifier,
                        uint16_t sequence) {
    if (withIpHeader) {
        if (length < 20) return false;
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46 gives 24.
        // Without the bounds check below, a false length would make the subtraction wrap around.
        size_t ipLength = static_cast<size_t>(packet[0] & 0x0f) * 4;
        if (ipLength < 20 || ipLength > length) return false;
        packet += ipLength;
        length -= ipLength;
    }
    // Exactly 8 + 10 = 18 bytes. This also keeps the header reads and the comparison of the data
    // inside the packet.
    if (length != kHeader + kIcmpEchoData.size()) return false;
    if (packet[0] != ICMP_ECHOREPLY || packet[1] != 0) return false;
    uint16_t id = static_cast<uint16_t>(packet[4] << 8 | packet[5]);
    uint16_t seq = static_cast<uint16_t>(packet[6] << 8 | packet[7]);
    if (identifier >= 0 && id != static_cast<uint16_t>(identifier)) return false;
    return seq == sequence && std::memcmp(packet + kHeader, kIcmpEchoData.data(), kIcmpEchoData.size()) == 0;
}

// Call with m_mutex held, since m_kind is read and set here. The caller must close the descriptor.
// After `none` no further attempt is made; a later failure of a kind that once worked returns -1
// and leaves the choice standing.
int CIcmpEcho::OpenSocket() {
    if (m_kind == Kind::untried) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            m_kind = Kind::datagram;
            return fd;
        }
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        m_kind = fd >= 0 ? Kind::raw : Kind::none;
        return fd;
    }
    if (m_kind == Kind::datagram) return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_kind == Kind::raw) return socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    return -1;
}

bool CIcmpEcho::IsUsable() {
    std::lock_guard lock(m_mutex);
    int fd = OpenSocket();
    if (fd >= 0) close(fd);
    return m_kind != Kind::none;
}

bool CIcmpEcho::Ping(uint32_t address, int timeoutMs) {
    int fd;
    uint16_t sequence;
    bool raw;
    {
        std::lock_guard lock(m_mutex);
        fd = OpenSocket();
        sequence = ++m_sequence;
        raw = m_kind == Kind::raw;
    }
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    // A raw socket sees every echo reply of the machine: the identifier tells ours apart.
    int identifier = raw ? static_cast<int>(static_cast<uint16_t>(getpid() ^ (sequence << 3))) : -1;
    uint8_t request[kHeader + kIcmpEchoData.size()] = {ICMP_ECHO, 0};
    if (raw) {
        request[4] = static_cast<uint8_t>(identifier >> 8);
        request[5] = static_cast<uint8_t>(identifier);
    }
    request[6] = static_cast<uint8_t>(sequence >> 8);
    request[7] = static_cast<uint8_t>(sequence);
    std::memcpy(request + kHeader, kIcmpEchoData.data(), kIcmpEchoData.size());
    // The checksum field, bytes 2 and 3, must still be zero while the sum is taken.
    uint16_t sum = Checksum(request, sizeof request);
    std::memcpy(request + 2, &sum, 2);
    bool answered = false;
    if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(sizeof request)) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!answered) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            // On a timeout or an interruption the loop works out the remaining time afresh, so
            // stray packets cannot push the deadline back.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            uint8_t reply[1500];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // MSG_DONTWAIT keeps a readiness that proves false from blocking past the deadline.
            ssize_t n = recvfrom(fd, reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                 &fromLength);
            if (n <= 0 || from.sin_addr.s_addr != address) continue;
            answered = IsReply(reply, static_cast<size_t>(n), raw, identifier, sequence);
        }
    }
    close(fd);
    return answered;
}
