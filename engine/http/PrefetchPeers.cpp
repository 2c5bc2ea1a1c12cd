/*
 * Keeps a locked map from a connection's local end to whose work it does. Adding an end again
 * replaces its kind, and an unknown end reads as none.
 */
#include "engine/http/PrefetchPeers.h"

std::string CPrefetchPeers::Key(const std::string& address, UINT port) {
    return address + ':' + std::to_string(port);
}

void CPrefetchPeers::Add(const std::string& address, UINT port, PrefetchPeerKind kind) {
    std::lock_guard lock(m_lock);
    m_peers[Key(address, port)] = kind;
}

void CPrefetchPeers::Remove(const std::string& address, UINT port) {
    std::lock_guard lock(m_lock);
    m_peers.erase(Key(address, port));
}

PrefetchPeerKind CPrefetchPeers::KindOf(const std::string& address, UINT port) const {
    std::lock_guard lock(m_lock);
    auto it = m_peers.find(Key(address, port));
    return it == m_peers.end() ? PrefetchPeerKind::none : it->second;
}
