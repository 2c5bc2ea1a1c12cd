// Hands arbitrary datagrams to the DHCP message reader, then answers each with a reply frame that
// echoes every received option back. The reader keeps inside the datagram, the reply keeps to its
// 300 bytes, and an option is only ever read whole (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/dhcp/DHCPMessage.h"
#include "shared/records/DHCPRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of the exact size, so that a read past the end is caught.
    std::string datagram(reinterpret_cast<const char*>(data), size);
    CDHCPRequest request;
    if (!dhcp::ReadMessage(datagram, request)) {
        if (size >= dhcp::kMinimumLength) abort();
        return 0;
    }
    dhcp::CReplyFrame reply(request, dhcp::kAck, 0x0100000a, 0x0200000a);
    for (size_t code = 1; code < 255; ++code)
        if (!request.m_receivedOptions[code].empty())
            reply.Add(static_cast<uint8_t>(code), request.m_receivedOptions[code]);
    if (reply.Bytes().size() != 300) abort();
    return 0;
}
