// One ICMP echo to an IPv4 address: whether something answers there. Through an ICMP datagram
// socket where the machine's ping group range admits us, else a raw socket where we may open
// one, else never (the choice is made once).
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

// The 10 bytes every echo carries and every counted reply must carry back.
constexpr std::string_view kIcmpEchoData = "Brackenfol";

class CIcmpEcho {
  public:
    // True when an echo reply with this ping's identifier, sequence and data came within
    // `timeoutMs`. `address` in network order.
    bool Ping(uint32_t address, int timeoutMs);
    // Whether a socket kind could be opened (tried on first use).
    bool IsUsable();

    // A received packet is the reply to (identifier, sequence): `packet` starts at the ICMP header
    // (datagram sockets) or at the IP header (`withIpHeader`, raw sockets). With a datagram socket
    // the kernel sets the identifier itself, so `identifier` < 0 skips that check.
    static bool IsReply(const uint8_t* packet, size_t length, bool withIpHeader, int identifier,
                        uint16_t sequence);

  private:
    enum class Kind { untried, datagram, raw, none };
    int OpenSocket();

    std::mutex m_mutex;
    Kind m_kind = Kind::untried;
    uint16_t m_sequence = 0;
};
