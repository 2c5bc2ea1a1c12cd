#include "shared/SocketHooks.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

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

bool LookupIPv4(const char* host, in_addr* out) {
    if (!host || !*host) return false;
    if (inet_aton(host, out)) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    *out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

std::string IPv4Text(in_addr address) {
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}
