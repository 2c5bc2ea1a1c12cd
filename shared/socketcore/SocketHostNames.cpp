#include "shared/socketcore/SocketHostNames.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shared/socketcore/SocketHooks.h"

namespace {

constexpr size_t kMaxResolvers = 4;
constexpr size_t kMaxKept = 4096;

struct Kept {
    std::string address;
    uint64_t at;
};

// Never destroyed: a resolver thread may still be looking up while the process exits, and takes
// its answer to them afterwards.
std::mutex& s_lock = *new std::mutex;
auto& s_kept = *new std::unordered_map<std::string, Kept>;
// Names queued or being resolved, with the calls waiting for each.
auto& s_pending = *new std::unordered_map<std::string, std::vector<std::function<void()>>>;
auto& s_queue = *new std::deque<std::string>;
size_t s_resolvers = 0;
auto& s_lookup = *new CSocketHostNames::Lookup;

uint64_t Now() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string SystemLookup(const std::string& host) {
    CSocketHostNames::Lookup replaced;
    {
        std::lock_guard lock(s_lock);
        replaced = s_lookup;
    }
    if (replaced) return replaced(host);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::string();
    char text[INET_ADDRSTRLEN];
    in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

void KeepLocked(const std::string& host, std::string address) {
    if (s_kept.size() >= kMaxKept && !s_kept.contains(host)) {
        uint64_t now = Now();
        std::erase_if(
            s_kept, [now](const auto& entry) { return now - entry.second.at >= CSocketHostNames::kKeepMs; });
        if (s_kept.size() >= kMaxKept) s_kept.clear();
    }
    s_kept[host] = Kept{std::move(address), Now()};
}

// Under the lock: the kept entry while it is fresh; starts its refresh when it is getting old.
const Kept* FreshLocked(const std::string& host, bool& refresh) {
    refresh = false;
    auto it = s_kept.find(host);
    if (it == s_kept.end()) return nullptr;
    uint64_t age = Now() - it->second.at;
    bool failed = it->second.address.empty();
    if (age >= (failed ? CSocketHostNames::kKeepFailedMs : CSocketHostNames::kKeepMs)) {
        s_kept.erase(it);
        return nullptr;
    }
    refresh = !failed && age >= CSocketHostNames::kRefreshAfterMs;
    return &it->second;
}

void ResolverThread() {
    for (;;) {
        std::string host;
        {
            std::lock_guard lock(s_lock);
            if (s_queue.empty()) {
                --s_resolvers;
                return;
            }
            host = std::move(s_queue.front());
            s_queue.pop_front();
        }
        std::string address = SystemLookup(host);
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(s_lock);
            KeepLocked(host, std::move(address));
            auto it = s_pending.find(host);
            if (it != s_pending.end()) {
                waiting = std::move(it->second);
                s_pending.erase(it);
            }
        }
        for (auto& done : waiting)
            if (done) done();
    }
}

// Under the lock: false when no resolver runs to take the name.
bool QueueLocked(const std::string& host, std::function<void()> done) {
    auto [it, fresh] = s_pending.try_emplace(host);
    if (fresh) s_queue.push_back(host);
    if (s_resolvers < kMaxResolvers && s_resolvers < s_queue.size()) {
        try {
            std::thread(ResolverThread).detach();
            ++s_resolvers;
        } catch (const std::system_error&) {
        }
    }
    if (s_resolvers == 0) {
        if (fresh) {
            s_queue.pop_back();
            s_pending.erase(it);
        }
        return false;
    }
    if (done) it->second.push_back(std::move(done));
    return true;
}

bool IsAddress(const std::string& host) {
    in_addr address;
    return ParseIPv4(host.c_str(), &address);
}

}  // namespace

std::optional<std::string> CSocketHostNames::Recent(const std::string& host) {
    std::lock_guard lock(s_lock);
    bool refresh;
    const Kept* kept = FreshLocked(host, refresh);
    if (!kept) return std::nullopt;
    std::string address = kept->address;
    if (refresh) QueueLocked(host, nullptr);
    return address;
}

std::string CSocketHostNames::Resolve(const std::string& host) {
    if (std::optional<std::string> kept = Recent(host)) return *kept;
    std::string address = SystemLookup(host);
    std::lock_guard lock(s_lock);
    KeepLocked(host, address);
    return address;
}

bool CSocketHostNames::IsName(const std::string& host) {
    return !host.empty() && !IsAddress(host);
}

bool CSocketHostNames::ResolveAhead(const std::string& host, std::function<void()> done) {
    if (!IsName(host)) return false;
    std::lock_guard lock(s_lock);
    bool refresh;
    if (FreshLocked(host, refresh)) {
        if (refresh) QueueLocked(host, nullptr);
        return false;
    }
    return QueueLocked(host, std::move(done));
}

void CSocketHostNames::Clear() {
    std::lock_guard lock(s_lock);
    s_kept.clear();
}

void CSocketHostNames::SetLookup(Lookup lookup) {
    std::lock_guard lock(s_lock);
    s_lookup = std::move(lookup);
}
