/*
 * Translates between DHCP datagrams and the program's records. ReadMessage copies a datagram into
 * the request and splits its options by code, and OptionValue turns a configured option into wire
 * bytes. CReplyFrame builds the answer on a copy of the request's fixed part, so header fields it
 * does not set are echoed. Options go in through Add in the order of the calls, trying the option
 * area first, then the file field, then the server name field. Addresses pass through in network
 * byte order.
 */
#include "engine/dhcp/DHCPMessage.h"

#include <algorithm>
#include <cstring>

#include "shared/records/DHCPOption.h"
#include "shared/records/DHCPRequest.h"

namespace dhcp {

namespace {

constexpr uint8_t kMagicCookie[] = {99, 130, 83, 99};
constexpr uint8_t kPad = 0, kEnd = 255, kOverload = 52, kMessageType = 53;
// Option 52 itself and the end code stay free in the option area for a spill-over.
constexpr size_t kOverloadReserve = 4;

void AppendBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void AppendAddress(std::string& out, uint32_t networkOrder) {
    out.append(reinterpret_cast<const char*>(&networkOrder), 4);
}

}  // namespace

bool ReadMessage(std::string_view datagram, CDHCPRequest& request) {
    if (datagram.size() < kMinimumLength) return false;
    size_t length = std::min(datagram.size(), CDHCPRequest::kPacketSize);
    // Zeroes behind a short datagram let fixed offsets be read without regard to its length.
    request.m_packet.fill(0);
    std::memcpy(request.m_packet.data(), datagram.data(), length);
    request.m_packetLength = static_cast<int32_t>(length);
    const uint8_t* packet = request.m_packet.data();
    request.m_magicCookie = std::memcmp(packet + kCookie, kMagicCookie, 4) == 0;
    request.m_messageType = 0;
    // Without the cookie there are no options to read; the message is still accepted, with type 0.
    if (!request.m_magicCookie) return true;
    // Pad is one byte; every other option has a length, and one running past the datagram ends it.
    for (size_t at = kOptions; at < length;) {
        uint8_t code = packet[at];
        if (code == kEnd) break;
        if (code == kPad) {
            ++at;
            continue;
        }
        // The first test has to come first: it guards the read of the length byte in the second.
        if (at + 2 > length || at + 2 + packet[at + 1] > length) break;
        size_t size = packet[at + 1];
        request.m_receivedOptions[code].assign(reinterpret_cast<const char*>(packet + at + 2), size);
        if (code == kMessageType && size == 1) request.m_messageType = packet[at + 2];
        at += 2 + size;
    }
    return true;
}

uint32_t AddressAt(const CDHCPRequest& request, size_t offset) {
    uint32_t address;
    std::memcpy(&address, request.m_packet.data() + offset, 4);
    return address;
}

std::string OptionValue(const CDHCPOption& option) {
    std::string value;
    if (!option.m_hasValue) return value;
    const std::string& type = option.m_type;
    if (type == "l") AppendBigEndian(value, static_cast<uint32_t>(option.m_signed32), 4);
    if (type == "L") AppendBigEndian(value, option.m_unsigned32, 4);
    if (type == "s") AppendBigEndian(value, static_cast<uint16_t>(option.m_signed16), 2);
    if (type == "S") AppendBigEndian(value, option.m_unsigned16, 2);
    if (type == "b") value += static_cast<char>(option.m_signed8);
    if (type == "B") value += static_cast<char>(option.m_unsigned8);
    // RFC 2132's flag options carry one byte, 0 or 1.
    if (type == "f") value += static_cast<char>(option.m_further ? 1 : 0);
    // 254 characters and the closing zero make 255, the most a length byte can express.
    if (type == "t") value = option.m_text.substr(0, 254) + '\0';
    if (type == "I") AppendAddress(value, option.m_address);
    if (type == "IA" || type == "IIA") {
        for (uint32_t address : option.m_addresses)
            if (value.size() + 4 <= 255) AppendAddress(value, address);
        // Pairs stay whole.
        if (type == "IIA") value.resize(value.size() / 8 * 8);
    }
    return value;
}

CReplyFrame::CReplyFrame(const CDHCPRequest& request, MessageType type, uint32_t yiaddr, uint32_t siaddr)
    : m_frame(reinterpret_cast<const char*>(request.m_packet.data()), kCookie + kOptionAreaSize) {
    // 2 marks a reply in BOOTP's op field.
    m_frame[0] = 2;
    std::memcpy(m_frame.data() + kYiaddr, &yiaddr, 4);
    std::memcpy(m_frame.data() + kSiaddr, &siaddr, 4);
    std::fill(m_frame.begin() + kCookie, m_frame.end(), '\0');
    std::memcpy(m_frame.data() + kCookie, kMagicCookie, 4);
    // An end code from the start keeps the area well formed; the first option overwrites it.
    m_frame[kOptions] = static_cast<char>(kEnd);
    Add(kMessageType, std::string(1, static_cast<char>(type)));
}

bool CReplyFrame::Put(Area& area, size_t reserve, uint8_t code, std::string_view value) {
    // Code, length, value and end code. The end code is left out of used, so the next option
    // overwrites it: a 4-byte value needs 7 bytes but advances used by 6.
    size_t need = 2 + value.size() + 1;
    if (area.used + need + reserve > area.size) return false;
    char* at = m_frame.data() + area.start + area.used;
    at[0] = static_cast<char>(code);
    at[1] = static_cast<char>(value.size());
    std::memcpy(at + 2, value.data(), value.size());
    at[2 + value.size()] = static_cast<char>(kEnd);
    area.used += 2 + value.size();
    return true;
}

bool CReplyFrame::Add(uint8_t code, std::string_view value) {
    if (value.size() > 255) return false;
    // Put counts the end code itself, so 3 of the 4 reserved bytes remain to ask for: option 52's
    // code, length and value.
    if (Put(m_options, kOverloadReserve - 1, code, value)) return true;
    uint8_t spill;
    if (Put(m_file, 0, code, value))
        spill = 1;
    else if (Put(m_serverName, 0, code, value))
        spill = 2;
    else
        return false;
    // The option area's reserved bytes announce which fields now hold options: the first spill
    // adds option 52, later ones update its value.
    if (!m_overloadAt) {
        // Fits because earlier options in this area left 3 bytes free besides the end code. The
        // value is the option's last byte, hence used - 1.
        Put(m_options, 0, kOverload, std::string(1, '\0'));
        m_overloadAt = kOptions + m_options.used - 1;
    }
    // The OR keeps an earlier spill: 1 for the file field and 2 for the server name make 3 for
    // both.
    m_frame[m_overloadAt] = static_cast<char>(m_frame[m_overloadAt] | spill);
    return true;
}

bool CReplyFrame::AddAddress(uint8_t code, uint32_t address) {
    std::string value;
    AppendAddress(value, address);
    return Add(code, value);
}

std::string CReplyFrame::Bytes() const {
    return m_frame;
}

}  // namespace dhcp
