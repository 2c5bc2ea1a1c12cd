// One DHCP message as the server received it and, once an address is granted, the lease it became.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "shared/records/DHCPOptions.h"

class CDHCPRequest : public CDVObject {
    DECLARE_SERIAL(CDHCPRequest)
  public:
    static constexpr uint32_t kSchema = 1;
    static constexpr size_t kPacketSize = 1458;
    static constexpr uint32_t kUnlimitedLease = 0xFFFFFFFF;

    CDHCPRequest() = default;
    CDHCPRequest(const CDHCPRequest& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;
    // The lease ran out: its time is limited and the start plus the time is not later than `now`;
    // or it is an offer that no REQUEST confirmed within kOfferHoldSeconds, so that clients that
    // never come back cannot use the pool up.
    bool HasExpired(CTime now) const;
    // The address granted, as the frame's yiaddr holds it (network order; 0 before a grant).
    uint32_t GrantedAddress() const;
    void SetGrantedAddress(uint32_t networkOrder);
    // The client's host name (option 12) without trailing NULs.
    std::string HostName() const;
    // The 16 bytes of the hardware-address field: what identifies a client's leases.
    std::string HardwareField() const;

    static constexpr int64_t kOfferHoldSeconds = 60;

    std::array<uint8_t, kPacketSize> m_packet{};
    int32_t m_packetLength = 0;  // not in the image
    int32_t m_magicCookie = 0;
    int32_t m_messageType = 0;  // option 53; 0 for plain BOOTP
    int32_t m_clientPort = 0;
    std::string m_clientAddress;
    int32_t m_localPort = 0;
    std::string m_localAddress;
    uint32_t m_subnetMask = 0;               // network byte order
    uint32_t m_leaseTime = kUnlimitedLease;  // network byte order
    std::string m_dnsServer;
    CTime m_leaseStart = CTime::GetCurrentTime();
    // The received options by number: their value bytes (empty: not received).
    std::vector<std::string> m_receivedOptions = std::vector<std::string>(256);
    CDHCPOptions m_replyOptions;
};
