/*
 * Keeps the sockets in insertion order and stamps each entry with its last activity. Add and
 * Remove change the list under the lock and refresh the count and change time, while Touch only
 * overwrites a stamp through the position that Add stored. A walk sorts a copy by stamp, so the
 * list itself is never reordered.
 */
#include "shared/socketcore/LiveSocketList.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "shared/socketcore/DalvantoSocket.h"

namespace {

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CLiveSocketList& EngineSocketList() {
    static auto* list = new CLiveSocketList;
    return *list;
}

CLiveSocketList& ClientSocketList() {
    static auto* list = new CLiveSocketList;
    return *list;
}

void CLiveSocketList::Changed() {
    // Written only when the second moved on: the many sends of one second share one cache line quietly.
    time_t now = CTime::GetCurrentTime().GetTime();
    // Threads may race past this check, but they then store nearly the same second.
    if (m_lastChange.load(std::memory_order_relaxed) != now)
        m_lastChange.store(now, std::memory_order_relaxed);
}

void CLiveSocketList::Add(CDalvantoSocket* socket, Position* position) {
    std::lock_guard lock(m_mutex);
    m_list.emplace_back(socket, SteadyNanoseconds());
    // A list iterator stays valid while other entries come and go, so the position holds until
    // this entry is erased.
    if (position) *position = Position{std::prev(m_list.end()), true};
    m_count.store(m_list.size(), std::memory_order_relaxed);
    Changed();
}

void CLiveSocketList::Remove(CDalvantoSocket* socket, Position* position) {
    // A socket that removes its own entry is alive; one named by its pointer alone may be gone.
    if (!(position && position->valid) && !CASocket::IsSocketAlive(socket)) return;
    std::lock_guard lock(m_mutex);
    if (position && position->valid) {
        m_list.erase(position->it);
        // Later Touch calls with this position now do nothing instead of following an erased
        // iterator.
        position->valid = false;
    } else {
        auto it =
            std::find_if(m_list.begin(), m_list.end(), [&](const Entry& e) { return e.socket == socket; });
        // A socket without an entry leaves the list as it was, though the change time still moves.
        if (it != m_list.end()) m_list.erase(it);
    }
    m_count.store(m_list.size(), std::memory_order_relaxed);
    Changed();
}

void CLiveSocketList::Touch(CDalvantoSocket*, Position& position) {
    if (!position.valid) return;
    position.it->active.store(SteadyNanoseconds(), std::memory_order_relaxed);
    Changed();
}

std::vector<CDalvantoSocket*> CLiveSocketList::OrderedLocked() const {
    // Stamps are copied first because Touch may change them during the sort, which needs fixed
    // keys. Entries A, B, C stamped 30, 10, 10 come out as B, C, A.
    std::vector<std::pair<int64_t, CDalvantoSocket*>> stamped;
    stamped.reserve(m_list.size());
    for (const Entry& entry : m_list)
        stamped.emplace_back(entry.active.load(std::memory_order_relaxed), entry.socket);
    std::stable_sort(stamped.begin(), stamped.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CDalvantoSocket*> sockets;
    sockets.reserve(stamped.size());
    for (const auto& [stamp, socket] : stamped)
        sockets.push_back(socket);
    return sockets;
}

size_t CLiveSocketList::GetCount() const {
    return m_count.load(std::memory_order_relaxed);
}

CTime CLiveSocketList::GetLastChange() const {
    return CTime(m_lastChange.load(std::memory_order_relaxed));
}
