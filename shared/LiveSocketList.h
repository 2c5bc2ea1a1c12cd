// Process-wide lists of live engine sockets: each under its own lock, with the time of its last
// change. The engine-socket list runs from the least to the most recently active socket and lets
// shutdown close them all.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>

#include "platform/Time.h"

class CDalvantoSocket;

class CLiveSocketList {
  public:
    using List = std::list<CDalvantoSocket*>;
    // Where a socket stands in a list; kept by the socket for a quick Touch and Remove.
    struct Position {
        List::iterator it;
        bool valid = false;
    };

    // Appends at the tail; with `position`, stores where.
    void Add(CDalvantoSocket* socket, Position* position = nullptr);
    // Only for a living socket: at its stored position, else the first entry of it from the head.
    void Remove(CDalvantoSocket* socket, Position* position = nullptr);
    // Moves a socket with a stored position to the tail.
    void Touch(CDalvantoSocket* socket, Position& position);
    // Closes and deletes every socket (only those not keeping themselves open unless `force`),
    // then keeps the thread's messages flowing until the list is empty: at most 100 rounds of
    // 100 ms, a single one once the engine is stopping.
    void CloseAll(bool force);

    size_t GetCount() const;
    CTime GetLastChange() const;
    // For walkers that take several locks in a fixed order; ForEach takes it itself.
    std::recursive_mutex& Mutex() const { return m_mutex; }
    template <class Fn>
    void ForEach(Fn&& fn) const {
        std::lock_guard lock(m_mutex);
        for (CDalvantoSocket* socket : m_list)
            fn(socket);
    }

  private:
    void ChangedLocked();

    // Re-entrant: closing a socket under the lock deletes it, and its destructor removes it.
    mutable std::recursive_mutex m_mutex;
    List m_list;
    CTime m_lastChange;
};

// Every engine socket, from construction to destruction, least recently active first.
extern CLiveSocketList g_engineSocketList;
// The proxies' client-side sockets.
extern CLiveSocketList g_clientSocketList;
// Read by the client list's worker thread; nothing enters it.
extern CLiveSocketList g_thirdSocketList;
