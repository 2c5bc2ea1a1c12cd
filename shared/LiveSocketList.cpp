/*
 * Keeps sockets in linked lists whose stored iterators let a socket be moved or taken out without
 * a search, and closes a list's sockets at shutdown. CloseAll works from a copy of the list under
 * the lock, then pumps messages until the sockets' own removals have emptied it or its rounds run
 * out.
 */
#include "shared/LiveSocketList.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/MessageLoop.h"
#include "shared/DalvantoSocket.h"
#include "shared/SocketHooks.h"

CLiveSocketList g_engineSocketList;
CLiveSocketList g_clientSocketList;
CLiveSocketList g_thirdSocketList;

void CLiveSocketList::ChangedLocked() {
    m_lastChange = CTime::GetCurrentTime();
}

void CLiveSocketList::Add(CDalvantoSocket* socket, Position* position) {
    std::lock_guard lock(m_mutex);
    m_list.push_back(socket);
    if (position) *position = Position{std::prev(m_list.end()), true};
    ChangedLocked();
}

void CLiveSocketList::Remove(CDalvantoSocket* socket, Position* position) {
    // The pointer must still count as alive here, so a destructor has to call this before that
    // ends; otherwise the entry stays.
    if (!CASocket::IsSocketAlive(socket)) return;
    std::lock_guard lock(m_mutex);
    if (position && position->valid) {
        m_list.erase(position->it);
        // Touch then ignores this position, and a second Remove searches instead of erasing a dead
        // iterator.
        position->valid = false;
    } else {
        auto it = std::find(m_list.begin(), m_list.end(), socket);
        if (it != m_list.end()) m_list.erase(it);
    }
    ChangedLocked();
}

void CLiveSocketList::Touch(CDalvantoSocket* socket, Position& position) {
    std::lock_guard lock(m_mutex);
    if (!position.valid) return;
    // Splicing relinks the node, so the stored iterator stays good.
    m_list.splice(m_list.end(), m_list, position.it);
    ChangedLocked();
}

size_t CLiveSocketList::GetCount() const {
    std::lock_guard lock(m_mutex);
    return m_list.size();
}

CTime CLiveSocketList::GetLastChange() const {
    std::lock_guard lock(m_mutex);
    return m_lastChange;
}

void CLiveSocketList::CloseAll(bool force) {
    int closed = 0;
    {
        std::lock_guard lock(m_mutex);
        // Closing one socket may delete others: walk a copy and take only those still alive.
        std::vector<std::pair<CDalvantoSocket*, uint64_t>> sockets;
        for (CDalvantoSocket* socket : m_list)
            sockets.emplace_back(socket, socket->GetSerial());
        for (auto [socket, serial] : sockets) {
            if (m_list.empty()) break;
            // The serial tells the copied socket from a newer one at the same address.
            if (!CASocket::IsSocketAlive(socket, serial)) continue;
            if (force || !socket->IsKeepOpen()) {
                socket->CloseAndDelete();
                ++closed;
            }
        }
    }
    if (closed == 0) return;
    // The lock taken above is released by now, so other threads can remove their sockets; the
    // sleeps add up to 10 seconds at most.
    for (int round = 0; round < 100; ++round) {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
                break;
            }
            RouteMessage(msg);
        }
        if (GetCount() == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (AreSocketsStopping()) return;
    }
}
