#include "engine/services/RecentDatagramPorts.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// Sockets tried for one unheld port: each keeps its port while the next is bound, so the system
// gives a new one every time.
constexpr int kTries = 16;

using Clock = std::chrono::steady_clock;

struct Held {
    std::mutex lock;
    std::deque<std::pair<uint16_t, Clock::time_point>> order;  // oldest first
    std::vector<uint16_t> count = std::vector<uint16_t>(65536, 0);

    // Under the lock.
    void Expire(Clock::time_point now) {
        while (!order.empty() &&
               (order.front().second <= now || order.size() > CRecentDatagramPorts::kMaxHeld)) {
            --count[order.front().first];
            order.pop_front();
        }
    }
};

// Never destroyed: sockets may still close while the process exits.
Held& TheHeld() {
    static Held& held = *new Held;
    return held;
}

int BoundSocket(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    port = ntohs(local.sin_port);
    return fd;
}
}  // namespace

void CRecentDatagramPorts::Hold(uint16_t port) {
    if (port == 0) return;
    Held& held = TheHeld();
    std::lock_guard lock(held.lock);
    Clock::time_point now = Clock::now();
    held.order.emplace_back(port, now + std::chrono::milliseconds(kHoldMs));
    ++held.count[port];
    held.Expire(now);
}

bool CRecentDatagramPorts::IsHeld(uint16_t port) {
    Held& held = TheHeld();
    std::lock_guard lock(held.lock);
    held.Expire(Clock::now());
    return held.count[port] != 0;
}

int CRecentDatagramPorts::OpenUnheld(uint16_t& port) {
    std::vector<int> refused;
    int found = -1;
    int error = EADDRINUSE;
    for (int i = 0; i < kTries && found < 0; ++i) {
        int fd = BoundSocket(port);
        if (fd < 0) {
            error = errno;
            break;
        }
        if (IsHeld(port))
            refused.push_back(fd);
        else
            found = fd;
    }
    for (int fd : refused)
        close(fd);
    if (found < 0) errno = error;
    return found;
}
