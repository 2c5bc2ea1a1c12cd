/*
 * Holds the stopping state the sockets share, as a flag to poll and an event to wait on, and turns
 * host names into IPv4 addresses.
 */
#include "shared/SocketHooks.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

#include "shared/SocketHostNames.h"

namespace {

std::atomic<bool> s_stopping{false};
std::atomic<SocketResolver> s_resolver{nullptr};

}  // namespace

void SetSocketsStopping(bool stopping) {
    // The flag changes first, so a thread woken by the event already sees it.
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
    // Manual reset: once set, it releases every waiter until it is reset.
    static CEvent event(FALSE, TRUE);
    return event;
}

void SetSocketResolver(SocketResolver resolver) {
    s_resolver = resolver;
}

std::string ResolveSocketHost(const std::string& host) {
    // One load serves both test and call; an installed resolver's empty answer is final.
    if (SocketResolver resolver = s_resolver) return resolver(host);
    in_addr address;
    return LookupIPv4(host.c_str(), &address) ? IPv4Text(address) : std::string();
}

bool LookupIPv4(const char* host, in_addr* out) {
    if (!host || !*host) return false;
    if (inet_aton(host, out)) return true;
    // A name resolved ahead is found at once.
    std::string address = CSocketHostNames::Resolve(host);
    return !address.empty() && inet_aton(address.c_str(), out);
}

std::string IPv4Text(in_addr address) {
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}
