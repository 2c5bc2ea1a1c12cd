#include "engine/core/LoginThrottle.h"

#include <algorithm>
#include <vector>

namespace {

// Longer names count as their first bytes: nobody's name is this long, and a flood of long names
// must not cost memory.
constexpr size_t kMaxKeyUser = 64;

int SecondsUntil(CLoginThrottle::Clock::time_point then, CLoginThrottle::Clock::time_point now) {
    auto left = std::chrono::ceil<std::chrono::seconds>(then - now);
    return static_cast<int>(std::max<int64_t>(left.count(), 1));
}

}  // namespace

CLoginThrottle::Outcome CLoginThrottle::Try(const std::string& address, const std::string& user,
                                            const std::function<bool()>& check, Clock::time_point now) {
    std::string userKey = address + '\0' + user.substr(0, kMaxKeyUser);
    Outcome outcome;
    {
        std::lock_guard lock(m_lock);
        // Room for both counts first: making room for the second could drop the first.
        if (m_counts.size() + 2 > kMaxEntries) MakeRoom(now);
        Count& byAddress = Find(address, now);
        Count& byUser = Find(userKey, now);
        Clock::time_point until = std::max(byAddress.lockedUntil, byUser.lockedUntil);
        bool locked = until > now;
        bool started = AddFailure(byAddress, kFreeAddressTries, now);
        started = AddFailure(byUser, kFreeUserTries, now) || started;
        if (started && !byAddress.noticed) {
            byAddress.noticed = true;
            outcome.startedRefusing = byAddress.failures;
        }
        if (locked)
            outcome.waitSeconds = SecondsUntil(std::max(byAddress.lockedUntil, byUser.lockedUntil), now);
    }
    if (outcome.waitSeconds > 0 || !check()) return outcome;
    // Right: this name's count at the address goes, and the address's count takes the try back.
    std::lock_guard lock(m_lock);
    m_counts.erase(userKey);
    auto it = m_counts.find(address);
    if (it != m_counts.end() && it->second.failures > 0) {
        --it->second.failures;
        if (it->second.failures < kFreeAddressTries) it->second.lockedUntil = {};
    }
    outcome.passed = true;
    return outcome;
}

size_t CLoginThrottle::Entries() const {
    std::lock_guard lock(m_lock);
    return m_counts.size();
}

CLoginThrottle::Count& CLoginThrottle::Find(const std::string& key, Clock::time_point now) {
    auto it = m_counts.find(key);
    if (it == m_counts.end()) return m_counts[key];
    if (Forgotten(it->second, now)) it->second = Count{};
    return it->second;
}

void CLoginThrottle::MakeRoom(Clock::time_point now) {
    std::erase_if(m_counts, [now](const auto& entry) { return Forgotten(entry.second, now); });
    if (m_counts.size() < kMaxEntries) return;
    // Still full: the quietest quarter goes, so a flood pays for this once per many tries.
    std::vector<Clock::time_point> lasts;
    lasts.reserve(m_counts.size());
    for (const auto& entry : m_counts)
        lasts.push_back(entry.second.last);
    auto cut = lasts.begin() + static_cast<std::ptrdiff_t>(lasts.size() / 4);
    std::nth_element(lasts.begin(), cut, lasts.end());
    Clock::time_point oldest = *cut;
    std::erase_if(m_counts, [oldest](const auto& entry) { return entry.second.last <= oldest; });
}

bool CLoginThrottle::AddFailure(Count& count, int free, Clock::time_point now) {
    ++count.failures;
    count.last = now;
    if (count.failures < free) return false;
    int doublings = std::min(count.failures - free, 16);
    auto wait = std::min<std::chrono::seconds>(std::chrono::seconds(int64_t{1} << doublings), kMaxWait);
    bool started = count.lockedUntil <= now;
    count.lockedUntil = now + wait;
    return started;
}

bool CLoginThrottle::Forgotten(const Count& count, Clock::time_point now) {
    return count.lockedUntil <= now && now - count.last > kForget;
}
