#include "shared/socketcore/SocketHooks.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

#include "shared/records/DottedAddress.h"
#include "shared/socketcore/SocketHostNames.h"

namespace {

std::atomic<bool> s_stopping{false};
std::atomic<SocketResolver> s_resolver{nullptr};

}  // namespace

void SetSocketsStopping(bool stopping) {
    s_stopping = stopping;
    if (stopping)
        SocketsStoppingEvent().SetEvent();
    else
        SocketsStoppingEvent().ResetEvent();
}

bool AreSocketsStopping() {
    return s_stopping;
}

CEvent& SocketsStoppingEvent() {
    static CEvent event(FALSE, TRUE);
    return event;
}

void SetSocketResolver(SocketResolver resolver) {
    s_resolver = resolver;
}

std::string ResolveSocketHost(const std::string& host) {
    if (SocketResolver resolver = s_resolver) return resolver(host);
    in_addr address;
    return LookupIPv4(host.c_str(), &address) ? IPv4Text(address) : std::string();
}

std::string ResolveSocketHostWithin(const std::string& host, unsigned ms) {
    if (SocketResolver resolver = s_resolver) return resolver(host);
    in_addr address;
    if (ParseIPv4(host.c_str(), &address)) return IPv4Text(address);
    return CSocketHostNames::IsName(host) ? CSocketHostNames::ResolveWithin(host, ms) : std::string();
}

bool LookupIPv4(const char* host, in_addr* out) {
    if (!host || !*host) return false;
    if (ParseIPv4(host, out)) return true;
    // A name resolved ahead is found at once.
    std::string address = CSocketHostNames::Resolve(host);
    return !address.empty() && ParseIPv4(address.c_str(), out);
}

bool ParseIPv4(const char* text, in_addr* out) {
    // The usual four decimals are read without strtoul's cost (several times per connection);
    // inet_aton then takes the rarer forms (hexadecimal, fewer parts).
    uint32_t value;
    if (ParseDottedAddress(text, value)) {
        out->s_addr = htonl(value);
        return true;
    }
    return inet_aton(text, out) != 0;
}

std::string IPv4Text(in_addr address) {
    // Written here: inet_ntop goes through sprintf, and this runs for every connection.
    // The digits go to a buffer first: the string is then made in one step, within its own storage.
    uint32_t value = ntohl(address.s_addr);
    char text[15];
    char* end = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned part = (value >> shift) & 0xFF;
        if (part >= 100) *end++ = static_cast<char>('0' + part / 100);
        if (part >= 10) *end++ = static_cast<char>('0' + part / 10 % 10);
        *end++ = static_cast<char>('0' + part % 10);
        if (shift) *end++ = '.';
    }
    return std::string(text, end);
}
