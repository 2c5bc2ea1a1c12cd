// Hands arbitrary bytes to the SOCKS message parsers; the first byte picks the parser (0 SOCKS 4,
// 1 greeting, 2 credentials, 3 SOCKS 5 request, 4 datagram header). Whatever the bytes, no parser
// reads past them (the sanitizers watch), and a message reads the same however it was cut: every
// shorter prefix of a whole message is incomplete, and every longer input holds the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/socks/SocksMessages.h"

namespace {

template <class Message, class Parse>
void CheckCuts(std::string_view in, Parse parse) {
    Message whole;
    SocksParse got = parse(in, whole);
    if (got != SocksParse::complete) return;
    if (whole.length == 0 || whole.length > in.size()) abort();
    for (size_t cut = 0; cut < in.size(); ++cut) {
        // Each prefix in a buffer of its own size, so that a read past it is caught.
        std::string prefix(in.substr(0, cut));
        Message part;
        SocksParse partial = parse(prefix, part);
        if (cut < whole.length ? partial != SocksParse::incomplete
                               : partial != SocksParse::complete || part.length != whole.length)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view in(bytes);
    switch (data[0] % 5) {
        case 0:
            CheckCuts<Socks4Request>(in, ParseSocks4Request);
            break;
        case 1:
            CheckCuts<Socks5Greeting>(in, ParseSocks5Greeting);
            break;
        case 2:
            CheckCuts<SocksCredentials>(in, ParseSocksCredentials);
            break;
        case 3:
            CheckCuts<Socks5Request>(in, ParseSocks5Request);
            break;
        default: {
            SocksUdpHeader header;
            if (ParseSocksUdpHeader(in, header) == SocksParse::complete && header.length > in.size()) abort();
        }
    }
    return 0;
}
