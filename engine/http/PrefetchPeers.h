// The local ends of the connections the engine's prefetcher opened to its own HTTP proxy. Only
// requests that come from one of them may carry the private prefetch lines; anyone else's are
// stripped, so that a LAN client can neither skip the login page nor force a dial with them.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/Types.h"

class CPrefetchPeers {
  public:
    void Add(const std::string& address, UINT port);
    void Remove(const std::string& address, UINT port);
    bool Contains(const std::string& address, UINT port) const;

  private:
    static std::string Key(const std::string& address, UINT port);

    mutable std::mutex m_lock;
    std::unordered_set<std::string> m_peers;
};
