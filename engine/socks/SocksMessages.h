// The SOCKS negotiation messages a client sends, read from the bytes received so far. Each parse
// answers whether a whole message is there, more bytes are needed, or the bytes cannot begin a valid
// message; no field is read past the bytes given, and names and user IDs are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SocksParse { complete, incomplete, invalid };

// A user ID, a SOCKS 4A host name and a SOCKS 5 name each fit in 255 bytes.
constexpr size_t kSocksMaxName = 255;

// SOCKS 4 and 4A: VN CD DSTPORT DSTIP USERID NUL [HOST NUL].
struct Socks4Request {
    uint8_t command = 0;
    uint16_t port = 0;
    uint8_t address[4] = {};
    std::string userId;
    std::string host;  // the 4A name, or DSTIP dotted
    bool socks4a = false;
    size_t length = 0;
};
SocksParse ParseSocks4Request(std::string_view in, Socks4Request& out);

// SOCKS 5 greeting: VER NMETHODS METHODS.
struct Socks5Greeting {
    std::vector<uint8_t> methods;
    size_t length = 0;
};
SocksParse ParseSocks5Greeting(std::string_view in, Socks5Greeting& out);

// User name and password: VER ULEN UNAME PLEN PASSWD.
struct SocksCredentials {
    uint8_t version = 0;
    std::string user;
    std::string password;
    size_t length = 0;
};
SocksParse ParseSocksCredentials(std::string_view in, SocksCredentials& out);

// SOCKS 5 request (VER CMD RSV ATYP DST.ADDR DST.PORT) and the header of a relayed datagram
// (RSV RSV FRAG ATYP DST.ADDR DST.PORT) share the address part.
struct Socks5Address {
    static constexpr uint8_t kIPv4 = 1, kName = 3, kIPv6 = 4;
    uint8_t type = 0;
    std::string host;  // dotted for IPv4, the name as sent; empty for IPv6
    uint16_t port = 0;
};
struct Socks5Request {
    uint8_t command = 0;
    Socks5Address destination;
    size_t length = 0;
};
SocksParse ParseSocks5Request(std::string_view in, Socks5Request& out);

struct SocksUdpHeader {
    uint8_t fragment = 0;
    Socks5Address destination;
    size_t length = 0;
};
// A datagram holds its whole header or is invalid.
SocksParse ParseSocksUdpHeader(std::string_view datagram, SocksUdpHeader& out);
