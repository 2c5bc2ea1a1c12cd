/*
 * Reads the granted address and the hardware field straight from the raw frame, while expiry and
 * host name come from the separately kept fields. The image holds the whole frame buffer, then
 * those fields, the received options by index and last the reply options.
 */
#include "shared/records/DHCPRequest.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

// Where the BOOTP frame keeps the granted address and the client's hardware address.
constexpr size_t kYiaddr = 16, kChaddr = 28, kChaddrSize = 16;
// Message types as option 53 carries them: an offer-born lease keeps the DISCOVER's.
constexpr int32_t kDiscover = 1;
constexpr uint8_t kHostNameOption = 12;

}  // namespace

IMPLEMENT_SERIAL(CDHCPRequest, CDVObject, 1)

bool CDHCPRequest::HasExpired(CTime now) const {
    // Tested before the unlimited case, so an unconfirmed offer runs out whatever its lease time:
    // one started at second 1000 is expired from second 1060 on.
    if (m_messageType == kDiscover && m_leaseStart + CTimeSpan(kOfferHoldSeconds) <= now) return true;
    // All bits are set in this value, so it compares equal in either byte order and needs no
    // ntohl.
    if (m_leaseTime == kUnlimitedLease) return false;
    // Widened to 64 bits after the byte swap, so that a lease time above 2^31 seconds does not
    // turn negative.
    return m_leaseStart + CTimeSpan(static_cast<int64_t>(ntohl(m_leaseTime))) <= now;
}

uint32_t CDHCPRequest::GrantedAddress() const {
    uint32_t address;
    // Copied as bytes: this keeps network order and puts no alignment demand on the buffer.
    std::memcpy(&address, m_packet.data() + kYiaddr, 4);
    return address;
}

void CDHCPRequest::SetGrantedAddress(uint32_t networkOrder) {
    std::memcpy(m_packet.data() + kYiaddr, &networkOrder, 4);
}

std::string CDHCPRequest::HostName() const {
    // Trimmed on a copy, so the received value keeps its NULs.
    std::string name = m_receivedOptions[kHostNameOption];
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}

std::string CDHCPRequest::HardwareField() const {
    // The explicit length keeps zero bytes inside the field; a NUL-terminated read would cut the
    // key short.
    return std::string(reinterpret_cast<const char*>(m_packet.data() + kChaddr), kChaddrSize);
}

void CDHCPRequest::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema;
        ar.Write(m_packet.data(), m_packet.size());
        ar << m_magicCookie << m_messageType << m_clientPort << m_subnetMask << m_leaseTime << m_clientAddress
           << m_localPort << m_localAddress << m_leaseStart << m_dnsServer
           << static_cast<int32_t>(m_receivedOptions.size());
        for (const std::string& value : m_receivedOptions) {
            // The length leaves the NUL out: "abc" is stored as 3 and four bytes, an empty value
            // as 0 and nothing more.
            ar << static_cast<int32_t>(value.size());
            // The value travels with a NUL after it.
            if (!value.empty()) ar.Write(value.c_str(), value.size() + 1);
        }
        m_replyOptions.Serialize(ar);
        return;
    }
    uint32_t schema;
    ar >> schema;
    ar.ReadExact(m_packet.data(), m_packet.size());
    ar >> m_magicCookie >> m_messageType >> m_clientPort >> m_subnetMask >> m_leaseTime >> m_clientAddress >>
        m_localPort >> m_localAddress >> m_leaseStart >> m_dnsServer;
    uint32_t count = ar.ReadSignedCount();
    // The list has 256 entries whatever the image's count, so a one-byte option number is a valid
    // index.
    m_receivedOptions.assign(256, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        int32_t length;
        ar >> length;
        if (length < 0) ar.Fail(CArchiveException::badIndex);
        std::string value;
        if (length > 0) {
            // Read in steps, so that a length the image merely claims allocates nothing.
            char byte;
            for (int32_t n = 0; n <= length; ++n) {
                ar >> byte;
                if (n < length) value.push_back(byte);
            }
        }
        // Values past the last index are still read, to reach the reply options behind them, and
        // then dropped.
        if (i < 256) m_receivedOptions[static_cast<size_t>(i)] = std::move(value);
    }
    m_replyOptions.Serialize(ar);
}
