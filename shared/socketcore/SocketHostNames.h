// Host names the system resolved lately. A connection loop serves many clients and must not wait
// for the system's resolver: what it is about to look up is resolved ahead on a resolver thread
// (ResolveAhead) and kept here for a while, so that the lookups that follow on the loop find it at
// once. A kept name that is getting old is resolved again in the background while its address
// still answers. Each name is resolved for an owner (the LAN computer that asked): the owners take
// turns and none runs more than its share of look-ups at once, so one computer's names that never
// resolve cannot hold another's. The resolver threads end when nothing is left to resolve.
#pragma once

#include <functional>
#include <optional>
#include <string>

class CSocketHostNames {
  public:
    static constexpr unsigned kKeepMs = 60000;
    static constexpr unsigned kKeepFailedMs = 5000;
    static constexpr unsigned kRefreshAfterMs = 30000;

    // The dotted address of a name resolved lately (empty when it did not resolve); nothing when
    // the name is not kept.
    static std::optional<std::string> Recent(const std::string& host);
    // The kept answer, or the system's (waiting for it), which is then kept.
    static std::string Resolve(const std::string& host);
    // Not empty and not an address: what ResolveAhead may wait for. Callers look first to skip
    // making the call for an address.
    static bool IsName(const std::string& host);
    // False when there is nothing to wait for (an address, or a name kept). Otherwise the name is
    // resolved on a resolver thread in `owner`'s turn, which then calls `done`.
    static bool ResolveAhead(const std::string& host, std::function<void()> done,
                             const std::string& owner = std::string());
    // The kept answer, or the system's when it comes within `ms` (empty otherwise: the answer is
    // kept when it comes later).
    static std::string ResolveWithin(const std::string& host, unsigned ms);
    // Forgets every kept name (tests).
    static void Clear();
    // Answers lookups in place of the system's resolver (tests); null gives the system's back.
    using Lookup = std::function<std::string(const std::string& host)>;
    static void SetLookup(Lookup lookup);
};
