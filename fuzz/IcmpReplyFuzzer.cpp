// Hands arbitrary packets to the ICMP echo's reply test, with and without an IP header in front.
// Whatever the bytes, the test reads only inside the packet (the sanitizers watch), and nothing
// but an echo reply carrying this ping's sequence and data counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/link/IcmpEcho.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of the exact size, so that a read past the end is caught.
    std::vector<uint8_t> packet(data, data + size);
    for (bool withIp : {false, true}) {
        bool counts = CIcmpEcho::IsReply(packet.data(), packet.size(), withIp, -1, 0x0102);
        if (!counts) continue;
        size_t ip = withIp ? static_cast<size_t>(packet[0] & 0x0f) * 4 : 0;
        const uint8_t* icmp = packet.data() + ip;
        if (size - ip != 8 + kIcmpEchoData.size() || icmp[0] != 0 || icmp[7] != 0x02 ||
            std::memcmp(icmp + 8, kIcmpEchoData.data(), kIcmpEchoData.size()) != 0)
            abort();
    }
    return 0;
}
