// The local ends of the connections the engine's prefetcher opened to its own HTTP proxy. Only
// requests that come from one of them may carry the private prefetch lines; anyone else's are
// stripped, so that a LAN client can neither skip the login page nor force a dial with them. An end
// is known before its connect starts: the proxy tells the prefetcher's connections apart from the
// accept on.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/Types.h"

// Whose work a connection of the prefetcher does: a browser's, or a scheduled task's.
enum class PrefetchPeerKind { none, browser, scheduler };

class CPrefetchPeers {
  public:
    void Add(const std::string& address, UINT port, PrefetchPeerKind kind);
    void Remove(const std::string& address, UINT port);
    PrefetchPeerKind KindOf(const std::string& address, UINT port) const;

  private:
    static std::string Key(const std::string& address, UINT port);

    mutable std::mutex m_lock;
    std::unordered_map<std::string, PrefetchPeerKind> m_peers;
};
