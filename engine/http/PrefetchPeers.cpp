#include "engine/http/PrefetchPeers.h"

std::string CPrefetchPeers::Key(const std::string& address, UINT port) {
    return address + ':' + std::to_string(port);
}

void CPrefetchPeers::Add(const std::string& address, UINT port) {
    std::lock_guard lock(m_lock);
    m_peers.insert(Key(address, port));
}

void CPrefetchPeers::Remove(const std::string& address, UINT port) {
    std::lock_guard lock(m_lock);
    m_peers.erase(Key(address, port));
}

bool CPrefetchPeers::Contains(const std::string& address, UINT port) const {
    std::lock_guard lock(m_lock);
    return m_peers.contains(Key(address, port));
}
