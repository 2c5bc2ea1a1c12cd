#include "engine/services/RecentDatagramPorts.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Random ports tried before the range is walked in order: the ports of our own sessions, each
// the first free one after a random place, would make long runs for every walk to pass.
constexpr uint32_t kRandomTries = 32;
// The system's local range is read again after this, so that a change to it applies soon.
constexpr auto kRangeAge = std::chrono::seconds(1);
// After no port could be had, new senders are refused this long unless a held port comes free.
constexpr auto kExhaustedFor = std::chrono::seconds(1);

struct LocalRange {
    uint16_t low = 32768;
    uint16_t high = 60999;
    std::vector<bool> reserved = std::vector<bool>(65536, false);
};

LocalRange ReadLocalRange() {
    LocalRange range;
    unsigned low = 0, high = 0;
    std::ifstream ports("/proc/sys/net/ipv4/ip_local_port_range");
    if (ports >> low >> high && low > 0 && low <= high && high < 65536) {
        range.low = static_cast<uint16_t>(low);
        range.high = static_cast<uint16_t>(high);
    }
    // A list such as "8000-8100,9000": the system gives these to no socket of its choice.
    std::ifstream reserved("/proc/sys/net/ipv4/ip_local_reserved_ports");
    std::string list;
    std::getline(reserved, list);
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        unsigned first = 0, last = 0;
        int fields = sscanf(item.c_str(), "%u-%u", &first, &last);
        if (fields == 1) last = first;
        if (fields < 1 || first > last || last > 65535) continue;
        for (unsigned port = first; port <= last; ++port)
            range.reserved[port] = true;
    }
    return range;
}

enum class Bound { yes, taken, failed, heldMeanwhile };

struct Held {
    std::mutex lock;
    struct Entry {
        uint16_t port;
        Clock::time_point until;
        std::string client;
    };
    std::deque<Entry> order;  // oldest first
    std::vector<uint16_t> count = std::vector<uint16_t>(65536, 0);
    std::unordered_map<std::string, size_t> byClient;
    LocalRange range;
    Clock::time_point rangeRead{};
    Clock::time_point exhaustedUntil{};
    size_t reportedAt = 0;  // the number held when a want of ports was last reported; 0: news again
    std::minstd_rand random{std::random_device{}()};

    // Under the lock.
    void Expire(Clock::time_point now) {
        bool freed = false;
        while (!order.empty() && order.front().until <= now) {
            --count[order.front().port];
            auto owner = byClient.find(order.front().client);
            if (--owner->second == 0) byClient.erase(owner);
            order.pop_front();
            freed = true;
        }
        if (freed) exhaustedUntil = {};
        if (reportedAt != 0 && order.size() <= reportedAt / 2) reportedAt = 0;
    }

    // Under the lock: whether the client's held ports take its share of the range.
    bool HoldsShare(const std::string& client) {
        auto owner = byClient.find(client);
        uint32_t size = static_cast<uint32_t>(range.high - range.low) + 1;
        return owner != byClient.end() && owner->second >= size / CRecentDatagramPorts::kShareDivisor;
    }

    // Under the lock: the local range, read again when it is old.
    const LocalRange& Range(Clock::time_point now) {
        if (rangeRead == Clock::time_point{} || now - rangeRead > kRangeAge) {
            range = ReadLocalRange();
            rangeRead = now;
        }
        return range;
    }

    bool IsFree(uint16_t port) {
        std::lock_guard guard(lock);
        Expire(Clock::now());
        return count[port] == 0 && !range.reserved[port];
    }

    // Binds the unbound `fd` to `port` unless that is held or reserved.
    Bound Bind(int fd, uint16_t port) {
        if (!IsFree(port)) return Bound::taken;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return errno == EADDRINUSE ? Bound::taken : Bound::failed;
        // A socket of ours holds its port before it closes: one that closed between the look and
        // the bind is seen now.
        return IsFree(port) ? Bound::yes : Bound::heldMeanwhile;
    }
};

// Never destroyed: sockets may still close while the process exits.
Held& TheHeld() {
    static Held& held = *new Held;
    return held;
}

int NewSocket() {
    return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}
}  // namespace

void CRecentDatagramPorts::Hold(uint16_t port, const std::string& client) {
    if (port == 0) return;
    Held& held = TheHeld();
    std::lock_guard lock(held.lock);
    Clock::time_point now = Clock::now();
    held.Expire(now);
    held.order.push_back({port, now + std::chrono::milliseconds(kHoldMs), client});
    ++held.count[port];
    ++held.byClient[client];
}

int CRecentDatagramPorts::OpenUnheld(uint16_t& port, const std::string& client) {
    Held& held = TheHeld();
    uint32_t low, size, start;
    {
        std::lock_guard lock(held.lock);
        Clock::time_point now = Clock::now();
        held.Expire(now);
        const LocalRange& range = held.Range(now);
        if (held.HoldsShare(client)) {
            errno = EADDRNOTAVAIL;
            return -1;
        }
        low = range.low;
        size = static_cast<uint32_t>(range.high - range.low) + 1;
        start = held.random() % size;
    }
    int fd = NewSocket();
    if (fd < 0) return -1;
    for (uint32_t i = 0; i < kRandomTries + size; ++i) {
        uint32_t offset = 0;
        if (i < kRandomTries) {
            std::lock_guard lock(held.lock);
            offset = held.random() % size;
        } else {
            offset = (start + i) % size;
        }
        port = static_cast<uint16_t>(low + offset);
        Bound bound = held.Bind(fd, port);
        if (bound == Bound::yes) return fd;
        if (bound == Bound::failed) {
            int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        if (bound == Bound::heldMeanwhile) {
            // Bound already: another socket for the next try.
            close(fd);
            fd = NewSocket();
            if (fd < 0) return -1;
        }
    }
    close(fd);
    {
        std::lock_guard lock(held.lock);
        held.exhaustedUntil = Clock::now() + kExhaustedFor;
    }
    errno = EADDRNOTAVAIL;
    return -1;
}

bool CRecentDatagramPorts::IsExhausted(const std::string& client) {
    Held& held = TheHeld();
    std::lock_guard lock(held.lock);
    Clock::time_point now = Clock::now();
    held.Expire(now);
    return now < held.exhaustedUntil || held.HoldsShare(client);
}

bool CRecentDatagramPorts::ReportExhausted(size_t& count) {
    Held& held = TheHeld();
    std::lock_guard lock(held.lock);
    held.Expire(Clock::now());
    count = held.order.size();
    if (held.reportedAt != 0) return false;
    held.reportedAt = std::max<size_t>(1, count);
    return true;
}
