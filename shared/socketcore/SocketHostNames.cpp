#include "shared/socketcore/SocketHostNames.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shared/socketcore/SocketHooks.h"

namespace {

// Together at most kMaxResolvers look-ups run; one owner (a LAN computer) has at most kOwnerShare of
// them, so names that never answer hold only their owner's share and the others' names go on.
constexpr size_t kMaxResolvers = 64;
constexpr size_t kOwnerShare = 4;
constexpr size_t kMaxKept = 4096;

struct Kept {
    std::string address;
    uint64_t at;
};

// A name queued or being resolved: the calls waiting for it and the owners whose queue holds it.
struct Pending {
    std::vector<std::function<void()>> waiting;
    std::vector<std::string> queuedFor;
    bool running = false;
};

struct Lookup {
    std::string host;
    std::string owner;
};

// Never destroyed: a resolver thread may still be looking up while the process exits, and takes
// its answer to them afterwards.
std::mutex& s_lock = *new std::mutex;
auto& s_kept = *new std::unordered_map<std::string, Kept>;
auto& s_pending = *new std::unordered_map<std::string, Pending>;
// Each owner's names in the order asked, and the owners with names queued, whose turn is next first.
auto& s_queues = *new std::unordered_map<std::string, std::deque<std::string>>;
auto& s_turns = *new std::deque<std::string>;
auto& s_running = *new std::unordered_map<std::string, size_t>;  // look-ups under way by owner
size_t s_resolvers = 0;                                          // one thread per look-up under way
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

size_t RunningFor(const std::string& owner) {
    auto it = s_running.find(owner);
    return it == s_running.end() ? 0 : it->second;
}

void QueueForLocked(const std::string& owner, std::string host, bool front) {
    auto [queue, fresh] = s_queues.try_emplace(owner);
    if (fresh) s_turns.push_back(owner);
    if (front)
        queue->second.push_front(std::move(host));
    else
        queue->second.push_back(std::move(host));
}

// Under the lock: the next name to resolve, from the first owner in turn below its share, marked
// running; nothing when none may run now.
std::optional<Lookup> PickLocked() {
    if (s_resolvers >= kMaxResolvers) return std::nullopt;
    for (size_t turn = 0; turn < s_turns.size();) {
        std::string owner = s_turns[turn];
        if (RunningFor(owner) >= kOwnerShare) {
            ++turn;
            continue;
        }
        std::deque<std::string>& queue = s_queues[owner];
        std::optional<Lookup> picked;
        while (!queue.empty() && !picked) {
            std::string host = std::move(queue.front());
            queue.pop_front();
            // Another owner's turn may have taken the name, or it was answered meanwhile.
            auto it = s_pending.find(host);
            if (it == s_pending.end() || it->second.running) continue;
            it->second.running = true;
            ++s_running[owner];
            picked = Lookup{std::move(host), owner};
        }
        s_turns.erase(s_turns.begin() + static_cast<std::ptrdiff_t>(turn));
        if (queue.empty())
            s_queues.erase(owner);
        else
            s_turns.push_back(owner);  // its next name waits for the others' turns
        if (picked) return picked;
    }
    return std::nullopt;
}

void EndLookupLocked(const Lookup& lookup) {
    --s_resolvers;
    auto it = s_running.find(lookup.owner);
    if (it != s_running.end() && --it->second == 0) s_running.erase(it);
}

void ResolverThread(Lookup lookup) {
    for (;;) {
        std::string address = SystemLookup(lookup.host);
        std::vector<std::function<void()>> waiting;
        std::optional<Lookup> next;
        {
            std::lock_guard lock(s_lock);
            KeepLocked(lookup.host, std::move(address));
            auto it = s_pending.find(lookup.host);
            if (it != s_pending.end()) {
                waiting = std::move(it->second.waiting);
                s_pending.erase(it);
            }
            EndLookupLocked(lookup);
            next = PickLocked();
            if (next) ++s_resolvers;
        }
        for (auto& done : waiting)
            if (done) done();
        if (!next) return;
        lookup = std::move(*next);
    }
}

// Under the lock: a thread for every name that may run now.
void StartResolversLocked() {
    while (std::optional<Lookup> lookup = PickLocked()) {
        try {
            std::thread(ResolverThread, *lookup).detach();
            ++s_resolvers;
        } catch (const std::system_error&) {
            s_pending[lookup->host].running = false;
            ++s_resolvers;  // undone with the owner's count
            EndLookupLocked(*lookup);
            QueueForLocked(lookup->owner, lookup->host, true);
            return;
        }
    }
}

// Under the lock: false when no resolver runs to take the name.
bool QueueLocked(const std::string& host, const std::string& owner, std::function<void()> done) {
    auto [it, fresh] = s_pending.try_emplace(host);
    Pending& pending = it->second;
    auto& owners = pending.queuedFor;
    if (!pending.running && std::find(owners.begin(), owners.end(), owner) == owners.end()) {
        owners.push_back(owner);
        QueueForLocked(owner, host, false);
    }
    StartResolversLocked();
    // Without any thread (none could start) nothing would ever take the name.
    if (!pending.running && s_resolvers == 0) {
        if (fresh) s_pending.erase(it);
        return false;
    }
    if (done) pending.waiting.push_back(std::move(done));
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
    if (refresh) QueueLocked(host, std::string(), nullptr);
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

bool CSocketHostNames::ResolveAhead(const std::string& host, std::function<void()> done,
                                    const std::string& owner) {
    if (!IsName(host)) return false;
    std::lock_guard lock(s_lock);
    bool refresh;
    if (FreshLocked(host, refresh)) {
        if (refresh) QueueLocked(host, std::string(), nullptr);
        return false;
    }
    return QueueLocked(host, owner, std::move(done));
}

std::string CSocketHostNames::ResolveWithin(const std::string& host, unsigned ms) {
    struct Answer {
        std::mutex lock;
        std::condition_variable came;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    bool waits = ResolveAhead(host, [answer] {
        std::lock_guard lock(answer->lock);
        answer->done = true;
        answer->came.notify_all();
    });
    // Kept already, or no resolver thread could start.
    if (!waits) return Resolve(host);
    std::unique_lock lock(answer->lock);
    answer->came.wait_for(lock, std::chrono::milliseconds(ms), [&answer] { return answer->done; });
    return Recent(host).value_or(std::string());
}

void CSocketHostNames::Clear() {
    std::lock_guard lock(s_lock);
    s_kept.clear();
}

void CSocketHostNames::SetLookup(Lookup lookup) {
    std::lock_guard lock(s_lock);
    s_lookup = std::move(lookup);
}
