// The wire form of DHCP messages (RFC 2131 over the BOOTP frame of RFC 951): reading a received
// datagram into a request, and building the reply frame with its options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CDHCPOption;
class CDHCPRequest;

namespace dhcp {

constexpr size_t kMinimumLength = 300;
constexpr size_t kCiaddr = 12, kYiaddr = 16, kSiaddr = 20, kGiaddr = 24, kChaddr = 28;
constexpr size_t kServerName = 44, kServerNameSize = 64;
constexpr size_t kFile = 108, kFileSize = 128;
constexpr size_t kCookie = 236, kOptions = 240;
// The vendor area of a BOOTP frame, cookie included: replies keep to it.
constexpr size_t kOptionAreaSize = 64;

enum MessageType : uint8_t {
    kDiscover = 1,
    kOffer = 2,
    kRequest = 3,
    kDecline = 4,
    kAck = 5,
    kNak = 6,
    kRelease = 7,
    kInform = 8
};

// Fills the request from a datagram; false (and nothing kept) when it is too short to be one.
bool ReadMessage(std::string_view datagram, CDHCPRequest& request);

// An address field of the frame (network byte order as it stands in the packet).
uint32_t AddressAt(const CDHCPRequest& request, size_t offset);

// The value bytes of an option that holds a value, in its type's wire form; empty when it has none.
std::string OptionValue(const CDHCPOption& option);

// A reply built on a copy of the request's frame.
class CReplyFrame {
  public:
    // `yiaddr` and `siaddr` in network byte order.
    CReplyFrame(const CDHCPRequest& request, MessageType type, uint32_t yiaddr, uint32_t siaddr);

    // Adds an option where it fits: the option area, else the file field, else the server-name
    // field (the last two announced by option 52). False when it fits nowhere and was left out.
    bool Add(uint8_t code, std::string_view value);
    bool AddAddress(uint8_t code, uint32_t address);
    // The datagram to send.
    std::string Bytes() const;

  private:
    struct Area {
        size_t start, size, used;
    };
    bool Put(Area& area, size_t reserve, uint8_t code, std::string_view value);

    std::string m_frame;
    Area m_options{kOptions, kOptionAreaSize - 4, 0};
    Area m_file{kFile, kFileSize, 0};
    Area m_serverName{kServerName, kServerNameSize, 0};
    size_t m_overloadAt = 0;  // where option 52's value stands, once added
};

}  // namespace dhcp
