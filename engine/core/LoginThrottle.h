// Slows password guessing. Failed tries are counted per client address and per user name at that
// address; past a few, that address is refused for a while without the password being looked at,
// the wait doubling with every further try up to kMaxWait. A user who mistypes at one computer
// can still log in at another. A try counts as failed before its password is checked, so parallel
// tries cannot slip past the count; a right password takes its own count back.
//
// Nothing ever waits here: the caller answers a refused try at once. Memory stays bounded under a
// flood of addresses or names: at most kMaxEntries counts, quiet ones forgotten after kForget and
// the longest quiet ones dropped first when full.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

class CLoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    // Tries of one name from one address, and of any names from one address, before refusals.
    static constexpr int kFreeUserTries = 5;
    static constexpr int kFreeAddressTries = 20;
    static constexpr std::chrono::seconds kMaxWait{300};
    static constexpr std::chrono::seconds kForget{900};
    static constexpr size_t kMaxEntries = 4096;

    // `passed`: the check ran and said yes. `waitSeconds` > 0: refused without running the check.
    // `startedRefusing`: the failures of the address when this try started its refusals, which
    // the caller logs; 0 on every other try, so an address is logged once until it is forgotten.
    struct Outcome {
        bool passed = false;
        int waitSeconds = 0;
        int startedRefusing = 0;
    };

    // Runs `check` unless `address` must wait, and counts the outcome.
    Outcome Try(const std::string& address, const std::string& user, const std::function<bool()>& check,
                Clock::time_point now = Clock::now());
    // Counts kept, for tests of the bound.
    size_t Entries() const;

  private:
    struct Count {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point lockedUntil;
        bool noticed = false;
    };

    // The count of `key`, fresh when it was forgotten.
    Count& Find(const std::string& key, Clock::time_point now);
    // Drops forgotten counts, then the quietest when still full.
    void MakeRoom(Clock::time_point now);
    // Counts a failure; true when it started a lock-out.
    static bool AddFailure(Count& count, int free, Clock::time_point now);
    static bool Forgotten(const Count& count, Clock::time_point now);

    mutable std::mutex m_lock;
    // Keys: the address, and the address, a NUL and the user name.
    std::unordered_map<std::string, Count> m_counts;
};
