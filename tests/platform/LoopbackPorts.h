// Loopback ports for tests: free ones to hand to servers, sockets bound to one the kernel picks, and
// connections to one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace test {

// Whether nothing uses the loopback port for sockets of the type.
inline bool IsPortFree(int port, int type = SOCK_STREAM) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// The first of `count` consecutive loopback ports that nothing uses, below the kernel's range for
// outgoing connections so that no connection takes one meanwhile.
inline int FreePortRun(int count, int type = SOCK_STREAM) {
    static unsigned seed = static_cast<unsigned>(getpid());
    for (;;) {
        int first = 20000 + static_cast<int>(rand_r(&seed) % 12000);
        bool free = true;
        for (int port = first; free && port < first + count; ++port)
            free = IsPortFree(port, type);
        if (free) return first;
    }
}

// A socket bound to a loopback port that the kernel picks, and that port.
inline int BindLoopback(int type, int& port) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A blocking TCP connection to a loopback port; -1 when it failed.
inline int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

inline int FreePort(int type = SOCK_STREAM) {
    return FreePortRun(1, type);
}

// A port free for both UDP and TCP, for a server that takes both (a DNS server does).
inline int FreeUdpTcpPort() {
    for (;;) {
        int port = FreePort(SOCK_DGRAM);
        if (IsPortFree(port, SOCK_STREAM)) return port;
    }
}

}  // namespace test
