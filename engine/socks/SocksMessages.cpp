/*
 * Reads SOCKS 4, SOCKS 5, login and relayed datagram messages from the bytes collected so far,
 * keeping no state between calls. Each parse starts over at the first byte, so after incomplete
 * the caller passes the same bytes again with the newer ones behind them. On complete, length
 * tells how many bytes the message took; whatever lies behind them is left alone. On the other
 * results the output may be half filled and must not be used.
 */
#include "engine/socks/SocksMessages.h"

#include "platform/Format.h"

namespace {

uint8_t Byte(std::string_view in, size_t at) {
    // A char may be signed, so without the cast a length byte of 200 could come out as -56.
    return static_cast<uint8_t>(in[at]);
}

uint16_t Port(std::string_view in, size_t at) {
    // High byte first: 0x1F 0x90 gives port 8080. The caller must have checked that both bytes are
    // there.
    return static_cast<uint16_t>(Byte(in, at) << 8 | Byte(in, at + 1));
}

std::string Dotted(const uint8_t* a) {
    return Format("%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

// A NUL-ended text from `at`: its end in `end`, invalid once it would pass the bound.
SocksParse Text(std::string_view in, size_t at, std::string& text, size_t& end) {
    size_t nul = in.find('\0', at);
    size_t seen = nul == std::string_view::npos ? in.size() - at : nul - at;
    // Text without its NUL is counted too, so it is refused at 256 bytes, while 255 still wait for
    // the end.
    if (seen > kSocksMaxName) return SocksParse::invalid;
    if (nul == std::string_view::npos) return SocksParse::incomplete;
    text.assign(in.substr(at, seen));
    end = nul + 1;
    return SocksParse::complete;
}

// ATYP DST.ADDR DST.PORT from `at`; the end in `end`.
SocksParse Address(std::string_view in, size_t at, Socks5Address& out, size_t& end) {
    if (in.size() < at + 1) return SocksParse::incomplete;
    out.type = Byte(in, at);
    size_t addressLength = 0;
    size_t start = at + 1;
    switch (out.type) {
        case Socks5Address::kIPv4:
            addressLength = 4;
            break;
        case Socks5Address::kIPv6:
            addressLength = 16;
            break;
        case Socks5Address::kName:
            if (in.size() < at + 2) return SocksParse::incomplete;
            addressLength = Byte(in, at + 1);
            if (addressLength == 0) return SocksParse::invalid;
            start = at + 2;
            break;
        default:
            return SocksParse::invalid;
    }
    // The last 2 are the port. In a request, where at is 3, a five-letter name starts at 5 and
    // needs 5 + 5 + 2 = 12 bytes.
    if (in.size() < start + addressLength + 2) return SocksParse::incomplete;
    if (out.type == Socks5Address::kIPv4) {
        uint8_t a[4];
        for (size_t i = 0; i < 4; ++i)
            a[i] = Byte(in, start + i);
        out.host = Dotted(a);
    } else if (out.type == Socks5Address::kName) {
        out.host.assign(in.substr(start, addressLength));
        // A name with a NUL in it would be cut short by the resolver and checked as another.
        if (out.host.find('\0') != std::string::npos) return SocksParse::invalid;
    } else {
        // The 16 bytes are not turned into text, but port and end are still set, so the caller
        // knows the whole length.
        out.host.clear();
    }
    out.port = Port(in, start + addressLength);
    end = start + addressLength + 2;
    return SocksParse::complete;
}

}  // namespace

SocksParse ParseSocks4Request(std::string_view in, Socks4Request& out) {
    // A wrong first byte is refused without waiting for the 8 fixed bytes.
    if (in.size() < 8) return in.empty() || in[0] == 4 ? SocksParse::incomplete : SocksParse::invalid;
    if (Byte(in, 0) != 4) return SocksParse::invalid;
    out.command = Byte(in, 1);
    out.port = Port(in, 2);
    for (size_t i = 0; i < 4; ++i)
        out.address[i] = Byte(in, 4 + i);
    size_t end = 0;
    if (SocksParse got = Text(in, 8, out.userId, end); got != SocksParse::complete) return got;
    // 0.0.0.x with x not 0 names a host after the user ID.
    out.socks4a = out.address[0] == 0 && out.address[1] == 0 && out.address[2] == 0 && out.address[3] != 0;
    if (out.socks4a) {
        // The start is passed by value, so end can serve as both the host's start and the place
        // for its new end.
        if (SocksParse got = Text(in, end, out.host, end); got != SocksParse::complete) return got;
        if (out.host.empty()) return SocksParse::invalid;
    } else {
        out.host = Dotted(out.address);
    }
    out.length = end;
    return SocksParse::complete;
}

SocksParse ParseSocks5Greeting(std::string_view in, Socks5Greeting& out) {
    if (!in.empty() && Byte(in, 0) != 5) return SocksParse::invalid;
    if (in.size() < 2) return SocksParse::incomplete;
    size_t count = Byte(in, 1);
    if (count == 0) return SocksParse::invalid;
    if (in.size() < 2 + count) return SocksParse::incomplete;
    out.methods.assign(in.begin() + 2, in.begin() + 2 + static_cast<std::ptrdiff_t>(count));
    out.length = 2 + count;
    return SocksParse::complete;
}

SocksParse ParseSocksCredentials(std::string_view in, SocksCredentials& out) {
    if (in.size() < 2) return SocksParse::incomplete;
    out.version = Byte(in, 0);
    size_t userLength = Byte(in, 1);
    // The 3 counts the version and both length bytes, so the password length can be read next.
    // User bob with password pw ends at 3 + 3 + 2 = 8.
    if (in.size() < 3 + userLength) return SocksParse::incomplete;
    size_t passwordLength = Byte(in, 2 + userLength);
    size_t end = 3 + userLength + passwordLength;
    if (in.size() < end) return SocksParse::incomplete;
    out.user.assign(in.substr(2, userLength));
    out.password.assign(in.substr(3 + userLength, passwordLength));
    out.length = end;
    return SocksParse::complete;
}

SocksParse ParseSocks5Request(std::string_view in, Socks5Request& out) {
    if (!in.empty() && Byte(in, 0) != 5) return SocksParse::invalid;
    if (in.size() < 3) return SocksParse::incomplete;
    out.command = Byte(in, 1);
    // The reserved byte at 2 is skipped unchecked; with just 3 bytes there, Address answers
    // incomplete.
    return Address(in, 3, out.destination, out.length);
}

SocksParse ParseSocksUdpHeader(std::string_view datagram, SocksUdpHeader& out) {
    if (datagram.size() < 4) return SocksParse::invalid;
    out.fragment = Byte(datagram, 2);
    SocksParse got = Address(datagram, 3, out.destination, out.length);
    return got == SocksParse::complete ? got : SocksParse::invalid;
}
